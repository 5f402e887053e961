/*
 * Carries out request and answer steps with an instrument over a byte link, from raw sends and
 * reads up to whole blocks and pages. Exchange is the core: it drains the line, sends a command
 * byte and looks for the expected answer byte. The block methods put WakeUp in front of it and
 * follow it with data and a checksum byte, repeating the whole sequence once when a step fails.
 * The short steps near the end, such as AskRecord and StartStop, send no wake-up, so their caller
 * has to do that first. The context's cancel flag is looked at only inside Exchange.
 */
#include "instrument/command_exchange.h"

#include "common/binary.h"
#include "common/last_error.h"
#include "instrument/protocol_constants.h"

namespace qv {

namespace {
// Line faults that stop Exchange from going on: on the first attempt they end it with
// kResultLineError, on the second they lead to a line reset and kResultNoAnswer. Other error bits
// only stop the skipping of stale bytes.
constexpr uint32_t kAttemptEndingErrors = CE_IOE | CE_FRAME | CE_BREAK;
}

CommandExchange::CommandExchange(ILink* link, InstrumentContext& context, Pacer& pacer,
                                 Notifier& notifier)
    : context_(context), link_(link), pacer_(pacer), notifier_(notifier) {}

// Takes the raw pointer once, at construction. The context keeps ownership, so its link must
// outlive this object, and a link put in its place later is not picked up.
CommandExchange::CommandExchange(InstrumentContext& context, Pacer& pacer, Notifier& notifier)
    : CommandExchange(context.link.get(), context, pacer, notifier) {}

// A count below n is the only sign of failure; callers compare it with the length they asked for.
// Without a link it is 0.
size_t CommandExchange::SendBytes(const uint8_t* data, size_t n) {
  if (link_ == nullptr) return 0;
  size_t sent = 0;
  while (sent < n && link_->WriteByte(data[sent])) ++sent;
  return sent;
}

// May return fewer bytes than asked for without that being an error. ReadPage collects such
// pieces, while ReadBlock counts a short piece as a failed attempt.
long CommandExchange::ReceiveBytes(uint8_t* buffer, size_t n) {
  if (link_ == nullptr) return -1;
  size_t got = 0;
  if (!link_->Read(buffer, n, &got)) return -1;
  return static_cast<long>(got);
}

void CommandExchange::ResetLine() {
  if (link_ == nullptr) return;
  link_->ClearErrors(nullptr, nullptr);
  link_->Purge(kPurgeBoth);
}

bool CommandExchange::FetchErrors(uint32_t* errors, ComStat* stat) {
  uint32_t e = 0;
  ComStat s;
  bool ok = link_ != nullptr && link_->ClearErrors(&e, &s);
  // The outputs may be half written after a failure, so both are zeroed. Callers then see no
  // errors and an empty queue.
  if (!ok) {
    e = 0;
    s = ComStat{};
    // USB adapters report no such failure to the user.
    if (link_ != nullptr && link_->Kind() == LinkKind::Serial && !context_.errorFetchReported.exchange(true)) {
      // The exchange(true) above sets the flag and tests it in one step, so the box appears once
      // until the flag is cleared elsewhere. It is the last operand, so a link of another kind
      // does not use up that one report.
      MessageRequest r;
      r.caption = "Ошибка ClearCommError";
      r.text = SystemErrorText(LastSystemError());
      r.taskModal = true;
      notifier_.Message(r);
    }
  }
  if (errors) *errors = e;
  if (stat) *stat = s;
  return ok;
}

void CommandExchange::DrainLine(int ms) {
  if (link_ == nullptr) return;
  // The pause comes before the purge so that bytes still arriving are thrown away too, instead of
  // being taken for the next answer.
  pacer_.Sleep(ms);
  FetchErrors(nullptr, nullptr);
  ResetLine();
}

// Makes at most two attempts. waitMs does not limit the read, which keeps the link's own time-out;
// half of it is the pause before the second attempt, for example 250 ms for a wake-up and 500 ms
// for a command.
int CommandExchange::Exchange(uint8_t command, uint8_t expected, int waitMs, bool burst) {
  if (link_ == nullptr) return kResultNoLink;
  DrainLine(kLineDrainMs);
  for (int attempt = 0; attempt < 2; ++attempt) {
    // A stop asked for ends the exchange before it waits for another answer.
    if (context_.Cancelled()) return kResultCancelled;
    bool send = true;
    if (attempt == 1) {
      pacer_.Sleep(waitMs / 2);
      DrainLine(kLineDrainMs);
      ComStat stat;
      // The queue was purged just before, so a count above zero means bytes that came in since. If
      // the fetch fails the count is zero and the command is sent again.
      FetchErrors(nullptr, &stat);
      // An answer still on its way is taken instead of sending again.
      send = stat.inQueue == 0;
    }
    if (send) {
      const uint8_t burstBytes[4] = {command, command, command, command};
      SendBytes(burstBytes, burst ? 4 : 1);
    }
    uint8_t b = 0;
    long got = ReceiveBytes(&b, 1);
    uint32_t errors = 0;
    ComStat stat;
    FetchErrors(&errors, &stat);
    if (got == 1) {
      if (b == expected) return kResultOk;
      // Skip stale bytes in front of the answer while more are queued and the
      // line is clean.
      for (int extra = 0; stat.inQueue > 0 && errors == 0 && extra < kMaxExtraBytes; ++extra) {
        got = ReceiveBytes(&b, 1);
        FetchErrors(&errors, &stat);
        if (got == 1 && b == expected) return kResultOk;
        if (context_.Cancelled()) return kResultCancelled;
      }
    }
    if (errors & kAttemptEndingErrors) {
      if (attempt == 0) return kResultLineError;
      ResetLine();
    }
  }
  return kResultNoAnswer;
}

// Sends the command as a burst of four. Whatever is still queued after the first matching answer
// is purged by the drain that opens the next Exchange.
int CommandExchange::WakeUp() {
  if (link_ == nullptr) return kResultNoLink;
  pacer_.Sleep(kWakeUpPauseMs);
  return Exchange(kCmdWakeUp, kWakeUpAnswer, kWakeUpWaitMs, true);
}

int CommandExchange::SimpleCommand(uint8_t command) {
  if (link_ == nullptr) return kResultNoLink;
  pacer_.Sleep(kProgrammingPauseMs);
  int code = WakeUp();
  if (code != kResultOk) return kResultWakeUpFailed + code;
  return Exchange(command, command, kCommandWaitMs, false);
}

// A retry starts again from the wake-up, since after a failed step the position in the dialogue is
// unknown. The buffer holds verified data only when kResultOk is returned.
int CommandExchange::ReadBlock(uint8_t command, uint8_t* buffer, size_t n) {
  if (link_ == nullptr) return kResultNoLink;
  int code = kResultOk;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const bool last = attempt == 1;
    code = WakeUp();
    if (code != kResultOk) {
      code += kResultWakeUpFailed;
      continue;
    }
    code = Exchange(command, command, kCommandWaitMs, false);
    if (code != kResultOk) continue;
    if (ReceiveBytes(buffer, n) != static_cast<long>(n)) {
      if (last) return kResultShortRead;
      continue;
    }
    uint8_t sum = 0;
    if (ReceiveBytes(&sum, 1) != 1) {
      if (last) return kResultShortRead;
      continue;
    }
    if (Checksum8(buffer, n) == sum) return kResultOk;
  }
  // If code is still kResultOk here, the last attempt got through its dialogue and only the
  // checksum differed.
  return code != kResultOk ? code : kResultBadChecksum;
}

int CommandExchange::WriteBlock(uint8_t command, const uint8_t* data, size_t n) {
  if (link_ == nullptr) return kResultNoLink;
  int code = kResultOk;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const bool last = attempt == 1;
    code = WakeUp();
    if (code != kResultOk) {
      code += kResultWakeUpFailed;
      continue;
    }
    code = Exchange(command, command, kCommandWaitMs, false);
    if (code != kResultOk) continue;
    // Data goes out only after the command was echoed. The acknowledge is the instrument's
    // checksum of what it received, so comparing it with our own checks the transfer.
    if (SendBytes(data, n) < n) {
      if (last) return kResultShortWrite;
      continue;
    }
    uint8_t ack = 0;
    if (ReceiveBytes(&ack, 1) != 1) {
      if (last) return kResultShortRead;
      continue;
    }
    if (ack == Checksum8(data, n)) return kResultOk;
  }
  return code != kResultOk ? code : kResultBadChecksum;
}

int CommandExchange::WriteInstructionChunk(const uint8_t* chunk16, uint8_t offset) {
  if (link_ == nullptr) return kResultNoLink;
  uint8_t frame[kInstructionChunkSize + 2];
  for (int i = 0; i < kInstructionChunkSize; ++i) frame[i] = chunk16[i];
  // The frame is 18 bytes: 0 to 15 data, 16 the offset, 17 the checksum of the 17 bytes before it.
  // A damaged offset is therefore detected like damaged data. The fixed indexes rely on a chunk
  // size of 16.
  frame[16] = offset;
  frame[17] = Checksum8(frame, 17);
  int code = kResultOk;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const bool last = attempt == 1;
    if (last) WakeUp();  // an extra wake-up before the second attempt; its result does not count
    code = WakeUp();
    if (code != kResultOk) {
      code += kResultWakeUpFailed;
      continue;
    }
    code = Exchange(kCmdWriteInstructionChunk, kCmdWriteInstructionChunk, kCommandWaitMs, false);
    if (code != kResultOk) continue;
    // Purges what may have followed the echo, so that the byte read after the frame is its
    // acknowledge.
    ResetLine();
    if (SendBytes(frame, sizeof frame) < sizeof frame) {
      code = kResultShortWrite;
      if (last) return code;
      continue;
    }
    pacer_.Sleep(kChunkAcknowledgePauseMs);
    uint8_t ack = 0;
    if (ReceiveBytes(&ack, 1) != 1) {
      code = kResultShortRead;
      if (last) return code;
      continue;
    }
    if (ack == frame[17]) return kResultOk;
    code = kResultBadChecksum;
  }
  return code != kResultOk ? code : kResultBadChecksum;
}

// WriteBlock brings the wake-up and its own two attempts, so the page may be selected up to four
// times in one call. On failure the buffer may hold part of a page or an unverified one.
int CommandExchange::ReadPage(int page, uint8_t* buffer256) {
  if (link_ == nullptr) return kResultNoLink;
  int code = kResultOk;
  for (int attempt = 0; attempt < 2; ++attempt) {
    uint8_t number[2];
    PutPageNumber(number, page);
    code = WriteBlock(kCmdSelectPage, number, 2);
    if (code != kResultOk) continue;
    code = Exchange(kCmdReadPage, kCmdReadPage, kCommandWaitMs, false);
    if (code != kResultOk) continue;
    size_t total = 0;
    // A page may arrive in pieces, say 100 and then 156 bytes. A read that brings nothing or fails
    // ends the collecting, and the attempt counts as short.
    while (total < kPageSize) {
      long got = ReceiveBytes(buffer256 + total, kPageSize - total);
      if (got <= 0) break;
      total += static_cast<size_t>(got);
    }
    if (total < kPageSize) {
      code = kResultShortRead;
      continue;
    }
    uint8_t sum = 0;
    if (ReceiveBytes(&sum, 1) != 1) {
      code = kResultShortRead;
      continue;
    }
    if (Checksum8(buffer256, kPageSize) != sum) {
      code = kResultBadChecksum;
      continue;
    }
    return kResultOk;
  }
  return code;
}

int CommandExchange::TestPages(int page, uint8_t* result4) {
  if (link_ == nullptr) return kResultNoLink;
  uint8_t number[2];
  PutPageNumber(number, page);
  int code = WriteBlock(kCmdSelectPage, number, 2);
  if (code != kResultOk) return code;
  // ReadBlock wakes the instrument again after the page was selected, so the selection has to
  // survive a wake-up. Its retry can also send the test command a second time.
  return ReadBlock(kCmdTestPages, result4, 4);
}

// Any record other than -2, -3 and -4 asks for the state block. Only the echo is consumed; the
// data stays on the line for the caller to read.
int CommandExchange::AskRecord(int64_t record) {
  uint8_t command = kCmdReadState;
  switch (record) {
    case -2: command = kCmdReadChars; break;
    case -3: command = kCmdReadExtChars; break;
    case -4: command = kCmdReadInstructions; break;
    default: break;
  }
  return Exchange(command, command, kCommandWaitMs, false);
}

int CommandExchange::SelectPage(int page) {
  uint8_t number[2];
  PutPageNumber(number, page);
  return WriteBlock(kCmdSelectPage, number, 2);
}

int CommandExchange::AskNextPage() { return Exchange(kCmdReadPage, kCmdReadPage, kCommandWaitMs, false); }

int CommandExchange::StartStop(bool start) {
  const uint8_t command = start ? kCmdStart : kCmdStop;
  return Exchange(command, command, kCommandWaitMs, false);
}

// There is no retry here: a failure after the echo is returned at once. guard3 must point to three
// bytes, the last of which is also the expected acknowledge.
int CommandExchange::PowerOffCommand(const uint8_t* guard3) {
  int code = Exchange(kCmdPowerOff, kCmdPowerOff, kCommandWaitMs, false);
  if (code != kResultOk) return code;
  if (SendBytes(guard3, 3) < 3) return kResultShortWrite;
  uint8_t ack = 0;
  if (ReceiveBytes(&ack, 1) != 1) return kResultShortRead;
  return ack == guard3[2] ? kResultOk : kResultBadChecksum;
}

const uint8_t* PowerOffGuard() { return kPowerOffGuardCode.data(); }

int CommandExchange::ReadIdentification(int& charVersion, uint8_t* basic16) {
  // Cleared before anything can fail, so an early return leaves no identification from a former
  // instrument.
  context_.identified = false;
  charVersion = 0;
  if (link_ == nullptr) return kResultNoLink;
  uint8_t basic[kCharBasicSize] = {};
  int code = ReadBlock(kCmdReadChars, basic, sizeof basic);
  if (code != kResultOk) return code;
  if (basic16) {
    for (size_t i = 0; i < sizeof basic; ++i) basic16[i] = basic[i];
  }
  // Basic part only: the instrument number is bits 0-11 of the first word, and
  // a first word of 0xFFFF means that no instrument answered.
  const uint16_t word0 = GetU16(basic);
  // The test for 0xFFFF is needed because the mask alone would turn it into number 4095. A first
  // word of 0x3123 gives number 0x123 (291) and format version 3; bit 15 is ignored. basic16 is
  // already filled even when the number is rejected.
  const unsigned number = word0 == 0xFFFF ? 0u : (word0 & 0x0FFFu);
  if (number == 0) return kResultNoInstrument;
  charVersion = (word0 >> 12) & 0x7;
  context_.identified = true;
  return kResultOk;
}

}  // namespace qv
