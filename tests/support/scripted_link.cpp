/*
 * Simulates a port and the instrument behind it on the caller's thread. Write hands each byte to
 * the device at once, the device queues its reply through Answer, and Read drains that queue, so
 * replies are ready before Write returns. Missing bytes cost time on the virtual clock only. The
 * instrument takes a byte either as a command or as data for the command before it, and lets the
 * fault rules alter the reply. It holds its own lock while it calls the link, which then takes the
 * link's lock; keep to that order.
 */
#include "support/scripted_link.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/binary.h"
#include "common/last_error.h"
#include "instrument/instrument_context.h"

namespace qv::test {

namespace {
// Charged once per short read, however many bytes are missing: asking for 5 and finding 2 costs
// 500 ms, finding none costs the read time-out instead.
constexpr int kInterByteMs = 500;

}  // namespace


void ScriptedLink::Answer(const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  rx_.insert(rx_.end(), bytes.begin(), bytes.end());
}

// Bits add up until they are reported, but the newest skip replaces the earlier one: arming 0x02
// with skip 1 and then 0x08 with skip 0 makes the next ClearErrors report 0x0A.
void ScriptedLink::ArmError(uint32_t bits, int skip) {
  std::lock_guard<std::mutex> lock(mu_);
  armedError_ |= bits;
  armedSkip_ = skip;
}

// The call is logged before the result is decided, so refused attempts show up in calls() too. A
// refusal leaves the open flag and the entry as they were.
bool ScriptedLink::Open(const PortEntry& entry) {
  std::lock_guard<std::mutex> lock(mu_);
  calls_.push_back("Open " + entry.Name());
  if (!openResult) {
    SetLastSystemError(ENOENT);
    return false;
  }
  open_ = true;
  entry_ = entry;
  return true;
}

// Only the open flag drops; unread bytes, an armed error and the settings survive into the next
// Open.
void ScriptedLink::Close() {
  std::lock_guard<std::mutex> lock(mu_);
  calls_.push_back("Close");
  open_ = false;
}

// The two USB arguments are ignored, and the link need not be open. The rate is stored only on
// success, so baud() shows the last accepted one.
bool ScriptedLink::Configure(uint32_t baud, int stopBits, int byteSize, uint32_t, uint32_t) {
  std::lock_guard<std::mutex> lock(mu_);
  calls_.push_back("Configure " + std::to_string(baud) + " " + std::to_string(stopBits) + " " +
                   std::to_string(byteSize));
  if (!configureResult) {
    SetLastSystemError(EIO);
    return false;
  }
  baud_ = baud;
  return true;
}

bool ScriptedLink::SetReadTimeout(uint32_t ms) {
  std::lock_guard<std::mutex> lock(mu_);
  calls_.push_back("SetReadTimeout " + std::to_string(ms));
  if (!timeoutResult) {
    SetLastSystemError(EIO);
    return false;
  }
  readTimeoutMs_ = ms;
  return true;
}

bool ScriptedLink::SetControlLines(bool on) {
  std::lock_guard<std::mutex> lock(mu_);
  calls_.push_back(on ? "ControlLines on" : "ControlLines off");
  if (!controlLinesResult) {
    SetLastSystemError(EIO);
    return false;
  }
  return true;
}

bool ScriptedLink::Read(uint8_t* buf, size_t n, size_t* got) {
  size_t count = 0;
  uint32_t timeout = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Tested before the countdown: a value of 1 lets one read through and fails the next, while -1
    // never reaches zero.
    if (!open_ || readsBeforeFailure == 0) {
      SetLastSystemError(EIO);
      if (got) *got = 0;
      return false;
    }
    if (readsBeforeFailure > 0) --readsBeforeFailure;
    while (count < n && !rx_.empty()) {
      buf[count++] = rx_.front();
      rx_.pop_front();
    }
    timeout = readTimeoutMs_;
  }
  // Silence is not a failure: the read still returns true, with a count of 0 after the time-out.
  // The clock moves after the link's lock is released.
  if (got) *got = count;
  // A short read waited for its time-out.
  if (count < n && pacer_) pacer_->Advance(count == 0 ? timeout : kInterByteMs);
  return true;
}

bool ScriptedLink::Write(const uint8_t* buf, size_t n, size_t* put) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!open_) {
      SetLastSystemError(EIO);
      if (put) *put = 0;
      return false;
    }
  }
  // The lock must be free here, because OnByte calls Answer and ArmError, which take the same
  // non-recursive mutex. Without a device the bytes are swallowed and still count as written.
  for (size_t i = 0; i < n; ++i)
    if (device_) device_->OnByte(buf[i], *this);
  if (put) *put = n;
  return true;
}

// Calls on a closed link are counted and empty the queue as well; only the result tells that the
// link is closed.
bool ScriptedLink::Purge(unsigned mask) {
  std::lock_guard<std::mutex> lock(mu_);
  ++purges_;
  if (mask & kPurgeRx) rx_.clear();
  return open_;
}

bool ScriptedLink::ClearErrors(uint32_t* errors, ComStat* stat) {
  std::lock_guard<std::mutex> lock(mu_);
  ++clearErrorCalls_;
  if (!clearErrorsResult) {
    SetLastSystemError(EIO);
    return false;
  }
  uint32_t e = 0;
  if (armedError_ != 0) {
    // With skip 1 the first fetch reports 0 and uses up the skip, and the second reports the word
    // and disarms it. A failing ClearErrors consumes neither.
    if (armedSkip_ > 0) {
      --armedSkip_;
    } else {
      e = armedError_;
      armedError_ = 0;
    }
  }
  if (errors) *errors = e;
  if (stat) {
    *stat = ComStat{};
    stat->inQueue = static_cast<uint32_t>(rx_.size());
  }
  return true;
}

std::vector<std::string> ScriptedLink::calls() const {
  std::lock_guard<std::mutex> lock(mu_);
  return calls_;
}

// ---------------------------------------------------------------------------

ScriptedInstrument::ScriptedInstrument() { SetIdentity(123, 3); }

// The number fills the low 12 bits and the version bits 12 to 14: 123 and 3 give 0x307B. Larger
// values are cut, so number 4096 becomes 0.
void ScriptedInstrument::SetIdentity(unsigned number, unsigned version) {
  PutU16(basic.data(), static_cast<uint16_t>((number & 0x0FFF) | ((version & 7) << 12)));
}

std::vector<uint8_t> ScriptedInstrument::commands() const {
  std::lock_guard<std::mutex> lock(mu_);
  return commands_;
}

std::vector<int> ScriptedInstrument::pagesRead() const {
  std::lock_guard<std::mutex> lock(mu_);
  return pagesRead_;
}

int ScriptedInstrument::count(uint8_t command) const {
  std::lock_guard<std::mutex> lock(mu_);
  return counts_[command];
}

// The first rule that fits wins, so the order in faults matters. It counts as fired even if its
// fault has no effect on this command. The page compared is the one selected before the command,
// for 0xEC therefore the old one.
const FaultRule* ScriptedInstrument::Match(uint8_t command) {
  for (FaultRule& r : faults) {
    if (r.command != command) continue;
    if (r.occurrence != 0 && r.occurrence != counts_[command]) continue;
    if (r.page >= 0 && r.page != page_) continue;
    if (r.times != 0 && r.fired >= r.times) continue;
    ++r.fired;
    return &r;
  }
  return nullptr;
}

// Sends the data followed by one checksum byte. A short answer leaves the checksum out too, so the
// reader runs into its time-out.
void ScriptedInstrument::SendAnswer(ScriptedLink& link, const uint8_t* data, size_t n,
                                    const FaultRule* f) {
  std::vector<uint8_t> out(data, data + n);
  if (f && f->fault == Fault::ShortAnswer) {
    out.resize(std::min(n, static_cast<size_t>(f->param)));
    link.Answer(out);
    return;
  }
  uint8_t sum = Checksum8(data, n);
  if (f && f->fault == Fault::WrongChecksum) sum = static_cast<uint8_t>(sum + 1);
  out.push_back(sum);
  link.Answer(out);
}

void ScriptedInstrument::OnByte(uint8_t b, ScriptedLink& link) {
  std::function<void(uint8_t, int)> hook;
  uint8_t hookCommand = 0;
  int hookPage = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (poweredOff_) return;
    // Data bytes are neither logged as commands nor counted, and no rule is matched against them.
    if (needed_ > 0) {
      collected_.push_back(b);
      if (collected_.size() == needed_) {
        needed_ = 0;
        lastWrite_ = collected_;
        Finish(pending_, link);
      }
      return;
    }
    commands_.push_back(b);
    // Counted before Match, so that occurrence 1 means the first time the command arrives.
    ++counts_[b];
    const FaultRule* f = Match(b);
    hook = onCommand;
    hookCommand = b;
    hookPage = page_;
    // Silent and LineError skip the switch below, so the command has no effect: the page stays,
    // and no data bytes are awaited. Whatever the host sends next is taken as a new command.
    if (f && f->fault == Fault::Silent) {
      // nothing at all
    } else if (f && f->fault == Fault::LineError) {
      link.ArmError(static_cast<uint32_t>(f->param), 0);
    } else {
      if (f && f->fault == Fault::StaleBytes) link.Answer(std::vector<uint8_t>(f->param, 0x00));
      // 0x5A is answered with 0x59; other commands are echoed unchanged.
      uint8_t echo = b == 0x5A ? 0x59 : b;
      if (f && f->fault == Fault::WrongEcho) echo = static_cast<uint8_t>(f->param);
      link.Answer(echo);
      if (f && f->fault == Fault::LineErrorInData) link.ArmError(static_cast<uint32_t>(f->param), 1);
      // One more read succeeds, enough to fetch the echo; data queued behind it can no longer be
      // read.
      if (f && f->fault == Fault::Disconnect) link.readsBeforeFailure = 1;
      switch (b) {
        case 0xD6: SendAnswer(link, basic.data(), basic.size(), f); break;
        case 0xD9: SendAnswer(link, extended.data(), extended.size(), f); break;
        case 0xDA: SendAnswer(link, stateBlock.data(), stateBlock.size(), f); break;
        case 0xB3: SendAnswer(link, instructions.data(), instructions.size(), f); break;
        case 0xE0: {
          uint8_t pageBytes[256] = {};
          // Page 3 starts at byte 768. Bytes beyond the end of the memory image read as zero.
          size_t at = static_cast<size_t>(page_) * 256;
          for (size_t i = 0; i < 256 && at + i < memory.size(); ++i) pageBytes[i] = memory[at + i];
          pagesRead_.push_back(page_);
          SendAnswer(link, pageBytes, 256, f);
          // Successive 0xE0 commands walk through the pages. The page moves on after a spoilt
          // answer too, so a retry has to select it again with 0xEC.
          ++page_;
          break;
        }
        case 0x9D: {
          uint8_t result[4] = {0, 0, 0, 0};
          SendAnswer(link, result, 4, f);
          break;
        }
        case 0xEC: pending_ = b; needed_ = 2; break;
        case 0xB6: pending_ = b; needed_ = 18; break;
        case 0xD0: pending_ = b; needed_ = 4; break;
        case 0x3D: pending_ = b; needed_ = 3; break;
        case 0xBA: measuring_ = true; break;
        case 0xBC: measuring_ = false; break;
        default:
          // The eight even codes from 0x20 to 0x2E each take a block of 32 bytes.
          if (b >= 0x20 && b <= 0x2E && (b & 1) == 0) {
            pending_ = b;
            needed_ = 32;
          }
          break;
      }
      if (needed_ > 0) {
        collected_.clear();
        // Kept for the acknowledge, which is due only after the last data byte. It points into
        // faults, so that vector must not be reallocated before Finish runs.
        pendingFault_ = f;
      }
    }
  }
  // Called without the lock, so the hook may use Locked or the accessors. It gets the page from
  // before the switch: for 0xE0 the page just read, not the next.
  if (hook) hook(hookCommand, hookPage);
}

// Runs under the lock taken by OnByte. The acknowledge is the checksum of the collected bytes,
// except that 0xB6 and 0x3D get their own last byte back.
void ScriptedInstrument::Finish(uint8_t command, ScriptedLink& link) {
  const FaultRule* f = pendingFault_;
  pendingFault_ = nullptr;
  uint8_t ack = Checksum8(collected_.data(), collected_.size());
  switch (command) {
    case 0xEC: page_ = GetU16(collected_.data()); break;
    case 0xB6: ack = collected_[17]; break;
    case 0x3D:
      ack = collected_[2];
      // The acknowledge for this command still goes out; after it every byte is ignored.
      if (collected_ == guardCode) poweredOff_ = true;
      break;
    default: break;
  }
  if (f && f->fault == Fault::WrongAck) ack = static_cast<uint8_t>(ack + 1);
  if (f && f->fault == Fault::Silent) return;
  link.Answer(ack);
}

}  // namespace qv::test
