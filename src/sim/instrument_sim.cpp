/*
 * Simulates a measuring instrument at the far end of a serial line. An image of characteristics,
 * status and memory, loaded from a file or built as a sample, is handed to InstrumentSim, which
 * then changes its own copy. Host bytes enter at Receive, which handles power, wake-up and the
 * collecting of command data; Complete carries out a finished command, and Send turns the reply
 * into timed emissions and applies injected faults. Callers pass the time in, so nothing here
 * waits. The mutex guards the changing state: public calls that touch it take the lock, and the
 * private helpers expect it to be held.
 */
#include "sim/instrument_sim.h"

#include <algorithm>
#include <optional>
#include <fstream>

#include "common/binary.h"
#include "common/codepage.h"
#include "common/filetime.h"

namespace qv::sim {

namespace {

// Sum modulo 256, used for checksums and acknowledges: 200 + 100 gives 44. No bytes give 0.
uint8_t Sum8(const uint8_t* data, size_t n) {
  uint8_t s = 0;
  for (size_t i = 0; i < n; ++i) s = static_cast<uint8_t>(s + data[i]);
  return s;
}

// Highest byte address a 16-bit page number reaches.
constexpr uint32_t kAddressSpace = 65536u * kPageSize;

struct ManufactureDate {
  int day, month, year;
};

// The manufacture date is the base of both time codes. Characteristics too short to hold it give 1
// January 2000.
ManufactureDate DateOf(const InstrumentImage& image) {
  if (image.chars.size() < 12) return {1, 1, 2000};
  return {image.chars[8], image.chars[9], GetU16(&image.chars[10])};
}

int64_t DefaultClockMs() {
  CivilTime t;
  t.year = 2024, t.month = 5, t.day = 6, t.hour = 7, t.minute = 8, t.second = 9;
  return ToFileTimeMs(t);
}

}  // namespace

// ---- records ----

int InstrumentImage::Version() const {
  // The version sits in bits 12 to 14 of the first word, above the serial part: 0x34D2 gives 3. An
  // erased word, 0xFFFF, counts as version 0 and not 7.
  if (chars.size() < 2) return 0;
  const uint16_t w = GetU16(chars.data());
  return w == 0xFFFF ? 0 : (w >> 12) & 7;
}

uint32_t InstrumentImage::MemorySize() const {
  const int v = Version();
  // Older versions store the size in KiB: 1024 gives 1 MiB.
  if (v < 3) return chars.size() >= 14 ? GetU16(&chars[12]) * 1024u : 0;
  // Without a filled extended part the size is taken as 4094 blocks of 256 bytes.
  if (chars.size() < kCharBufSize || chars[16] == 0) return 256u * 4094u;
  static constexpr uint32_t kBlock[] = {256, 512, 1024};
  // The code selects the block size; a code above 2 gives a block of 0 and so a size of 0.
  const uint32_t block = chars[36] < 3 ? kBlock[chars[36]] : 0;
  return block * GetU16(&chars[37]);
}

// Packs a time in the format of the image's version: calendar fields from version 3 on, seconds
// since the manufacture date before that. DecodeTimeCode is the inverse, so the two must change
// together.
uint32_t EncodeTimeCode(int64_t fileTimeMs, const InstrumentImage& image) {
  const ManufactureDate base = DateOf(image);
  if (image.Version() >= 3) {
    const CivilTime t = FromFileTimeMs(fileTimeMs);
    // Five bits hold the year as an offset from the manufacture year, so the offset wraps after
    // 31: a time 32 years later encodes as the base year.
    const uint32_t offset = static_cast<uint32_t>(t.year - base.year) & 31u;
    uint32_t code = static_cast<uint32_t>(t.second) | (static_cast<uint32_t>(t.minute) << 6) |
                    (static_cast<uint32_t>(t.hour) << 12) | (static_cast<uint32_t>(t.day) << 17) |
                    (static_cast<uint32_t>(t.month) << 22) | (offset << 26);
    // Bit 31 is the opposite of bit 30, the top bit of the year offset. With base year 2021,
    // 2024-05-06 07:08:09 has offset 3, so bit 30 is clear and bit 31 is set, giving 0x8D4C7209.
    if (!(code & (1u << 30))) code |= 1u << 31;
    return code;
  }
  CivilTime b;
  b.year = base.year, b.month = base.month, b.day = base.day;
  if (!IsValidCivil(b)) return 0;
  const int64_t secs = (fileTimeMs - ToFileTimeMs(b)) / 1000;
  // Times before the manufacture date become 0, and those beyond 32 bits stay at the largest code.
  return static_cast<uint32_t>(std::clamp<int64_t>(secs, 0, 0xFFFFFFFFLL));
}

bool DecodeTimeCode(uint32_t code, const InstrumentImage& image, int64_t* fileTimeMs) {
  const ManufactureDate base = DateOf(image);
  if (image.Version() >= 3) {
    // Equal top bits mean that no clock value was stored. This rejects both an all-zero and an
    // all-ones (erased) word.
    if (((code >> 30) & 1u) == (code >> 31)) return false;
    CivilTime t;
    t.second = static_cast<int>(code & 63);
    t.minute = static_cast<int>((code >> 6) & 63);
    t.hour = static_cast<int>((code >> 12) & 31);
    t.day = static_cast<int>((code >> 17) & 31);
    t.month = static_cast<int>((code >> 22) & 15);
    t.year = base.year + static_cast<int>((code >> 26) & 31);
    // The bit fields can hold impossible values, such as month 15 or second 63, so the result is
    // checked before it is converted. The output is left untouched on failure.
    if (!IsValidCivil(t)) return false;
    *fileTimeMs = ToFileTimeMs(t);
    return true;
  }
  CivilTime b;
  b.year = base.year, b.month = base.month, b.day = base.day;
  if (!IsValidCivil(b)) return false;
  *fileTimeMs = ToFileTimeMs(b) + static_cast<int64_t>(code) * 1000;
  return true;
}

// Reads the file as characteristics, status and then memory. The output image is replaced after
// all checks have passed, so a failed load leaves it unchanged.
bool LoadB3d(const std::string& path, InstrumentImage* image, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open " + path;
    return false;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  InstrumentImage img;
  if (bytes.size() < kCharBasicSize) {
    if (error) *error = path + ": shorter than the characteristics";
    return false;
  }
  // The basic part is loaded first because its version decides whether an extended part follows,
  // and with it the length of the header.
  img.chars.assign(bytes.begin(), bytes.begin() + kCharBasicSize);
  size_t header = kCharBasicSize + kStatusBufSize;
  if (img.Version() > 0) header += kCharExtendedSize;
  if (bytes.size() < header) {
    if (error) *error = path + ": shorter than its header (" + std::to_string(header) + " bytes)";
    return false;
  }
  const size_t statusAt = header - kStatusBufSize;
  img.chars.assign(bytes.begin(), bytes.begin() + statusAt);
  img.status.assign(bytes.begin() + statusAt, bytes.begin() + header);
  // The memory a 16-bit page number can reach; the rest of a longer file is
  // not the instrument's.
  const size_t imageBytes = std::min<size_t>(bytes.size() - header, kAddressSpace);
  img.memory.assign(bytes.begin() + header, bytes.begin() + header + imageBytes);
  // Before version 3, the first 512 byte addresses belong to the status area, so the data memory
  // starts behind them.
  img.memoryBase = img.Version() < 3 ? 512 : 0;
  *image = std::move(img);
  return true;
}

// Writes the layout that LoadB3d reads. Short characteristics and status are padded with zeros in
// copies, so the image itself is not changed.
bool SaveB3d(const std::string& path, const InstrumentImage& image, std::string* error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  std::vector<uint8_t> chars = image.chars;
  chars.resize(image.Version() > 0 ? kCharBufSize : kCharBasicSize, 0);
  std::vector<uint8_t> status = image.status;
  status.resize(kStatusBufSize, 0);
  out.write(reinterpret_cast<const char*>(chars.data()), static_cast<std::streamsize>(chars.size()));
  out.write(reinterpret_cast<const char*>(status.data()), static_cast<std::streamsize>(status.size()));
  out.write(reinterpret_cast<const char*>(image.memory.data()), static_cast<std::streamsize>(image.memory.size()));
  if (!out) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

// Builds a complete, predictable instrument. The arguments are clamped: the version must fit its
// three bits, and the page count must not exceed the 4094 blocks entered in the characteristics.
InstrumentImage SampleImage(int version, int pages) {
  version = std::clamp(version, 0, 7);
  pages = std::clamp(pages, 0, 4094);
  InstrumentImage img;
  img.chars.assign(kCharBufSize, 0);
  uint8_t* c = img.chars.data();
  // The version goes above the number in the same word: version 3 gives 1234 + 12288 = 13522.
  PutU16(c, static_cast<uint16_t>(1234 | (version << 12)));
  PutU16(c + 2, 0x0003);  // pressure gauge and thermometer
  c[4] = 0x80 | 12;       // sensor P12
  // Low byte first: 0x39 + 0x30 * 256 = 12345.
  c[5] = 0x39, c[6] = 0x30, c[7] = 0;  // sensor number 12345
  c[8] = 15, c[9] = 3;
  PutU16(c + 10, 2021);
  PutU16(c + 12, 1024);  // KiB, versions 0..2
  c[14] = 60;            // MPa
  c[15] = 36;
  if (version > 0) {
    c[16] = 3;   // extended-part version
    c[17] = 1;   // firmware build
    c[18] = version >= 3 ? 3 : 0;  // firmware release: instruction record variant
    c[19] = 15;  // instruction slots
    PutU32(c + 32, 0);
    c[36] = 0;   // 256-byte blocks
    PutU16(c + 37, 4094);
    c[44] = 0;   // normal memory
    const std::string name = Utf8ToCp1251("КВЕР-Б3");
    std::copy(name.begin(), name.end(), c + 240);
  } else {
    // Version 0 has no extended part, so the buffer is cut back to the basic size.
    img.chars.resize(kCharBasicSize);
  }

  img.status.assign(kStatusBufSize, 0);
  std::fill(img.status.begin(), img.status.begin() + 512, 0xFF);  // empty instruction area
  uint8_t* state = img.status.data() + kStateBlockOffset;
  CivilTime t;
  t.year = 2024, t.month = 5, t.day = 6, t.hour = 7, t.minute = 8, t.second = 9;
  // The characteristics must be filled in by now, since the time code depends on their version and
  // manufacture date.
  PutU32(state, EncodeTimeCode(ToFileTimeMs(t), img));
  state[4] = 0xFF;  // no instruction running yet
  const int firstPage = version < 3 ? 2 : 0;
  // The write position is the page just behind the filled ones: 10 pages give page 12 before
  // version 3 and page 10 from then on.
  const int writePage = firstPage + pages;
  state[5] = 0;
  PutU16(state + 6, static_cast<uint16_t>(writePage));
  for (int i = 0; i < 16; ++i) PutU16(state + 24 + 2 * i, static_cast<uint16_t>(1000 + 100 * i));
  state[63] = 0x04;  // battery good

  img.memoryBase = version < 3 ? 512 : 0;
  img.memory.assign(static_cast<size_t>(pages) * kPageSize, 0xFF);
  for (int p = 0; p < pages; ++p) {
    const int page = firstPage + p;
    for (int i = 0; i < kPageSize; ++i) {
      // The pattern depends on the page number, so neighbouring pages differ: page 2 starts with
      // 14 and page 3 with 21. It repeats after 256 pages.
      img.memory[static_cast<size_t>(p) * kPageSize + i] = static_cast<uint8_t>((page * 7 + i) & 0xFF);
    }
  }
  return img;
}

// ---- the instrument ----

InstrumentSim::InstrumentSim(InstrumentImage image, SimOptions options)
    : image_(std::move(image)), options_(std::move(options)) {
  // Status and basic characteristics get at least their full length here; the later code indexes
  // them without further checks. Missing characteristics read as erased bytes.
  image_.status.resize(kStatusBufSize, 0);
  if (image_.chars.size() < kCharBasicSize) image_.chars.resize(kCharBasicSize, 0xFF);
  pageBuffer_.fill(0xFF);
  // The start time comes from the options if set, else from the time code stored in the status,
  // else from the fixed default.
  if (options_.clockStartMs != 0) {
    clockBaseMs_ = options_.clockStartMs;
  } else if (!DecodeTimeCode(GetU32(&image_.status[kStateBlockOffset]), image_, &clockBaseMs_)) {
    clockBaseMs_ = DefaultClockMs();
  }
}

int64_t InstrumentSim::ByteTimeUs() const {
  if (!options_.pace || options_.baud == 0) return 0;
  // One byte takes ten bits on the line: start, eight data and stop. At 9600 baud that is 1041
  // microseconds; 0 means no pacing.
  return 10'000'000LL / options_.baud;
}

// The instrument clock stands still until the first byte arrives and runs from that moment. Later
// calls change nothing.
void InstrumentSim::Anchor(int64_t nowUs) {
  if (anchored_) return;
  anchored_ = true;
  clockBaseUs_ = nowUs;
}

// Clock for callers that already hold the lock; ClockMs would lock the same mutex a second time.
// 2,500,000 microseconds after the anchor it has advanced by 2500 ms.
int64_t InstrumentSim::ClockLocked(int64_t nowUs) const {
  if (!anchored_) return clockBaseMs_;
  return clockBaseMs_ + (nowUs - clockBaseUs_) / 1000;
}

int64_t InstrumentSim::ClockMs(int64_t nowUs) const {
  std::lock_guard<std::mutex> lock(mu_);
  return ClockLocked(nowUs);
}

void InstrumentSim::SetClockMs(int64_t fileTimeMs, int64_t nowUs) {
  std::lock_guard<std::mutex> lock(mu_);
  // Anchored explicitly, so that the next received byte does not restart the clock from a later
  // moment.
  anchored_ = true;
  clockBaseUs_ = nowUs;
  clockBaseMs_ = fileTimeMs;
  clockValid_ = true;
}

// Tells which commands this version knows; Receive leaves the others without an answer. The
// wake-up byte is missing here because Receive handles it earlier.
bool InstrumentSim::Supported(uint8_t c) const {
  const int v = image_.Version();
  switch (c) {
    case kCmdReadChars:
    case kCmdReadState:
    case kCmdSelectPage:
    case kCmdReadPage:
    case kCmdTestPages:
    case kCmdSetClock:
    case kCmdStart:
    case kCmdStop:
    case kCmdAnalogPowerOn:
      return true;
    case kCmdReadExtChars:
      return v > 0;
    case kCmdReadInstructions:
    case kCmdWriteInstructionChunk:
      return v >= 3;
    case kCmdFlashPageBuffer:
      return v <= 2;
    case kCmdPowerOff:
      return v >= 5;
    default:
      // The eight parts of the page buffer have one command each, at even distances 0 to 14 from
      // the first. Odd codes in between are not commands.
      return v <= 2 && c >= kCmdWritePageBuffer && c <= kCmdWritePageBuffer + 14 && (c & 1) == 0;
  }
}

// Number of bytes the host sends after the command byte. Zero makes Receive run the command at
// once.
size_t InstrumentSim::DataLength(uint8_t c) const {
  switch (c) {
    case kCmdSelectPage: return 2;
    // The chunk is followed by its offset and a checksum.
    case kCmdWriteInstructionChunk: return kInstructionChunkSize + 2;
    case kCmdSetClock: return 4;
    case kCmdPowerOff: return 3;
    default:
      return (c >= kCmdWritePageBuffer && c <= kCmdWritePageBuffer + 14) ? kPageBufferPart : 0;
  }
}

// A negative command or page in the fault matches anything. A fault tied to a page can strike just
// the page read, since other commands pass no page.
bool InstrumentSim::Matches(const Fault& f, uint8_t command, int page) const {
  if (f.command >= 0 && f.command != command) return false;
  if (f.page >= 0 && (command != kCmdReadPage || f.page != page)) return false;
  return true;
}

// Finds the first matching fault in the order they were added and uses up one of its strikes. A
// side of 0 accepts faults set for before the echo, 1 those for after it, and a negative side
// accepts both.
std::optional<Fault> InstrumentSim::Strike(FaultKind kind, uint8_t command, int page, int side) {
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->fault.kind != kind || !Matches(it->fault, command, page)) continue;
    if (side >= 0 && it->fault.afterEcho != (side == 1)) continue;
    Fault struck = it->fault;
    // The fault was copied above because erasing destroys the entry. A fault with times 2 goes
    // from 2 to 1 and is removed at its second strike; a negative count stays for good.
    if (it->left > 0 && --it->left == 0) faults_.erase(it);
    return struck;
  }
  return std::nullopt;
}

void InstrumentSim::AddFault(const Fault& fault) {
  std::lock_guard<std::mutex> lock(mu_);
  if (fault.times == 0) return;
  // Any negative count is stored as -1, meaning without limit.
  faults_.push_back({fault, fault.times < 0 ? -1 : fault.times});
}

void InstrumentSim::ClearFaults() {
  std::lock_guard<std::mutex> lock(mu_);
  faults_.clear();
}

size_t InstrumentSim::PendingFaults() const {
  std::lock_guard<std::mutex> lock(mu_);
  // Counts entries and not remaining strikes. An unlimited fault keeps this above 0 until
  // ClearFaults.
  return faults_.size();
}

std::vector<LoggedCommand> InstrumentSim::Log() const {
  std::lock_guard<std::mutex> lock(mu_);
  return log_;
}

// Lists the commands that were answered, in order, leaving out wake-ups and bytes that were lost,
// unknown or met with silence.
std::vector<uint8_t> InstrumentSim::Commands() const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<uint8_t> out;
  for (const auto& e : log_) {
    if (e.answered && e.command != kCmdWakeUp) out.push_back(e.command);
  }
  return out;
}

void InstrumentSim::ClearLog() {
  std::lock_guard<std::mutex> lock(mu_);
  log_.clear();
}

InstrumentImage InstrumentSim::Image() const {
  std::lock_guard<std::mutex> lock(mu_);
  return image_;
}

bool InstrumentSim::Measuring() const {
  std::lock_guard<std::mutex> lock(mu_);
  return measuring_;
}
bool InstrumentSim::AnalogPower() const {
  std::lock_guard<std::mutex> lock(mu_);
  return analogPower_;
}
bool InstrumentSim::PoweredOff() const {
  std::lock_guard<std::mutex> lock(mu_);
  return poweredOff_;
}
int InstrumentSim::SelectedPage() const {
  std::lock_guard<std::mutex> lock(mu_);
  return selectedPage_;
}
std::vector<bool> InstrumentSim::ControlLineLog() const {
  std::lock_guard<std::mutex> lock(mu_);
  return lineLog_;
}

void InstrumentSim::ControlLines(bool on, int64_t nowUs) {
  std::lock_guard<std::mutex> lock(mu_);
  lineLog_.push_back(on);
  // Raising the lines of the interface powers a switched-off instrument up.
  if (on) poweredOff_ = false;
}

uint8_t InstrumentSim::ReadMemoryByte(uint32_t address) const {
  // On versions 0 to 2 the two instruction pages are part of the address space but are stored in
  // the status area.
  if (image_.Version() <= 2 && address < 512) return image_.status[address];
  // The lower bound must be tested first, because the unsigned subtraction would wrap for an
  // address below the base.
  if (address >= image_.memoryBase && address - image_.memoryBase < image_.memory.size()) {
    return image_.memory[address - image_.memoryBase];
  }
  return 0xFF;  // erased flash
}

void InstrumentSim::WriteMemoryByte(uint32_t address, uint8_t value) {
  if (image_.Version() <= 2 && address < 512) {
    image_.status[address] = value;
    return;
  }
  if (address < image_.memoryBase || address >= kAddressSpace) return;
  const size_t i = address - image_.memoryBase;
  if (i >= image_.memory.size()) {
    // Bytes past the end already read as 0xFF, so erasing there does not enlarge the image. Other
    // values do, with the gap filled by 0xFF.
    if (value == 0xFF) return;  // already erased
    image_.memory.resize(i + 1, 0xFF);
  }
  image_.memory[i] = value;
}

std::vector<uint8_t> InstrumentSim::StateBlock(int64_t nowUs) const {
  std::vector<uint8_t> block(image_.status.begin() + kStateBlockOffset,
                             image_.status.begin() + kStateBlockOffset + kStateBlockSize);
  // The time is put into the copy, so the status in the image keeps its stored code. After an
  // undecodable code was set, that raw code is returned and does not advance.
  PutU32(block.data(), clockValid_ ? EncodeTimeCode(ClockLocked(nowUs), image_) : frozenCode_);
  return block;
}

// Appends the reply to out as one or more emissions: stale bytes, error bytes, the echo, then the
// data. Faults are used up in this order. The waiting time goes to the first emission, and those
// after it follow with a delay of 0.
void InstrumentSim::Send(uint8_t command, int page, std::vector<uint8_t> data, bool withChecksum,
                         int64_t extraDelayUs, bool echo, std::vector<Emission>* out) {
  int64_t delay = options_.answerDelayUs + extraDelayUs;
  if (echo) {
    if (auto f = Strike(FaultKind::SlowAnswer, command, page)) delay += f->delayMs * 1000LL;
    if (auto f = Strike(FaultKind::StaleBytes, command, page)) {
      out->push_back({delay, f->bytes, 0});
      delay = 0;
    }
    // A break or framing error before the echo reaches the host as a 0x00 byte.
    for (FaultKind k : {FaultKind::LineBreak, FaultKind::FramingError}) {
      if (Strike(k, command, page, 0)) {
        out->push_back({delay, {0x00}, k == FaultKind::LineBreak ? 0x0018u : 0x0008u});
        delay = 0;
      }
    }
    const uint8_t echoByte = command == kCmdWakeUp ? kWakeUpAnswer : command;
    // When the echo is suppressed the delay is not reset, so the data that follows still arrives
    // after the full waiting time.
    if (!Strike(FaultKind::MissingEcho, command, page).has_value()) {
      out->push_back({delay, {echoByte}, 0});
      delay = 0;
    }
  }
  // An echo without data ends here, so faults that concern the data are not used up and wait for
  // the real answer.
  if (data.empty() && !withChecksum) return;

  // Summed before the faults change the data, so the checksum always belongs to the full answer.
  uint8_t sum = Sum8(data.data(), data.size());
  bool shortened = false;
  if (auto f = Strike(FaultKind::ShortAnswer, command, page)) {
    // A short answer loses its checksum as well. With keepBytes 0 nothing is sent after the echo.
    data.resize(std::min<size_t>(data.size(), static_cast<size_t>(std::max(f->keepBytes, 0))));
    shortened = true;
  }
  // Skipped for a shortened answer, so the checksum fault stays pending for a later one.
  if (!shortened && Strike(FaultKind::WrongChecksum, command, page)) {
    if (withChecksum) {
      sum = static_cast<uint8_t>(sum + 1);
    } else if (!data.empty()) {
      data.back() = static_cast<uint8_t>(data.back() + 1);  // a wrong acknowledge
    }
  }
  if (withChecksum && !shortened) data.push_back(sum);
  uint32_t errors = 0;
  for (FaultKind k : {FaultKind::LineBreak, FaultKind::FramingError}) {
    if (Strike(k, command, page, 1)) errors |= k == FaultKind::LineBreak ? 0x0018u : 0x0008u;
  }
  if (!data.empty()) out->push_back({delay, std::move(data), errors});
}

// Takes one byte from the host. It is tried as the one that powers the instrument up, then as data
// of a running command, then as wake-up and at last as a new command.
void InstrumentSim::Receive(uint8_t byte, int64_t nowUs, std::vector<Emission>* out) {
  std::lock_guard<std::mutex> lock(mu_);
  Anchor(nowUs);
  if (poweredOff_) {
    // The first byte on the line powers the instrument up and is lost.
    poweredOff_ = false;
    log_.push_back({nowUs, byte, {}, false});
    awakeUntilUs_ = nowUs + options_.awakeMs * 1000LL;
    return;
  }
  if (collecting_) {
    // After too long a pause the running command is dropped and marked unanswered, and this byte
    // goes on below as a new command. A pause of exactly the time-out still counts as data.
    if (nowUs - lastByteUs_ > options_.frameTimeoutMs * 1000LL) {
      collecting_ = false;  // the host gave up on this command
      if (!log_.empty()) log_.back().answered = false;
    } else {
      data_.push_back(byte);
      lastByteUs_ = nowUs;
      awakeUntilUs_ = nowUs + options_.awakeMs * 1000LL;
      if (!log_.empty()) log_.back().data.push_back(byte);
      if (data_.size() >= need_) {
        collecting_ = false;
        Complete(nowUs, out);
      }
      return;
    }
  }

  // Without a recent wake-up or traffic the instrument sleeps and ignores commands. Each accepted
  // byte extends the waking time.
  const bool awake = !options_.requireWakeUp || nowUs <= awakeUntilUs_;
  if (byte == kCmdWakeUp) {
    awakeUntilUs_ = nowUs + options_.awakeMs * 1000LL;
    const bool silent = Strike(FaultKind::Silence, byte, -1).has_value();
    log_.push_back({nowUs, byte, {}, !silent});
    if (!silent) Send(byte, -1, {}, false, 0, true, out);
    return;
  }
  if (!awake || !Supported(byte)) {
    log_.push_back({nowUs, byte, {}, false});
    return;
  }
  awakeUntilUs_ = nowUs + options_.awakeMs * 1000LL;
  // The page is taken before Complete advances it, so a silence fault tied to a page meets the one
  // about to be read.
  const int page = byte == kCmdReadPage ? selectedPage_ : -1;
  if (Strike(FaultKind::Silence, byte, page)) {
    log_.push_back({nowUs, byte, {}, false});
    return;
  }
  // Logged as answered before it runs, because data bytes are added to this entry and a wrong
  // guard code or a time-out takes the mark back.
  log_.push_back({nowUs, byte, {}, true});
  command_ = byte;
  data_.clear();
  need_ = DataLength(byte);
  if (need_ > 0) {
    // Echo now; the answer follows the data.
    Send(byte, page, {}, false, 0, true, out);
    collecting_ = true;
    lastByteUs_ = nowUs;
    return;
  }
  Complete(nowUs, out);
}

// Runs the command held in command_ with the bytes in data_. Receive has already checked that the
// version supports it and that all its data has arrived.
void InstrumentSim::Complete(int64_t nowUs, std::vector<Emission>* out) {
  const uint8_t c = command_;
  const bool echo = need_ == 0;  // commands with data were echoed already
  // Returns exactly n bytes, so an answer keeps its fixed length when the image holds less. The
  // missing part reads as 0xFF.
  auto record = [&](const uint8_t* from, size_t n, size_t have) {
    std::vector<uint8_t> v(n, 0xFF);
    for (size_t i = 0; i < n && i < have; ++i) v[i] = from[i];
    return v;
  };
  switch (c) {
    case kCmdReadChars:
      analogPower_ = false;  // reading the characteristics ends permanent analog power
      Send(c, -1, record(image_.chars.data(), kCharBasicSize, image_.chars.size()), true, 0, echo, out);
      break;
    case kCmdReadExtChars: {
      const size_t have = image_.chars.size() > kCharBasicSize ? image_.chars.size() - kCharBasicSize : 0;
      Send(c, -1, record(image_.chars.data() + kCharBasicSize, kCharExtendedSize, have), true, 0, echo, out);
      break;
    }
    case kCmdReadState:
      Send(c, -1, StateBlock(nowUs), true, 0, echo, out);
      break;
    case kCmdReadInstructions:
      Send(c, -1, record(image_.status.data(), kInstructionBlockSize, kInstructionBlockSize), true, 0, echo, out);
      break;
    case kCmdSelectPage:
      selectedPage_ = GetU16(data_.data());
      // The acknowledge is the sum of the two page bytes: page 0x0102 answers 3.
      Send(c, -1, {Sum8(data_.data(), 2)}, false, 0, false, out);
      break;
    case kCmdReadPage: {
      const int page = selectedPage_;
      std::vector<uint8_t> bytes(kPageSize);
      for (int i = 0; i < kPageSize; ++i) bytes[i] = ReadMemoryByte(static_cast<uint32_t>(page) * kPageSize + i);
      // Reading moves on to the next page, so a host can read a range after a single selection.
      // Page 65535 is followed by page 0.
      selectedPage_ = (selectedPage_ + 1) & 0xFFFF;
      Send(c, page, std::move(bytes), true, 0, echo, out);
      break;
    }
    // Erases 16 pages from the selected one without moving the selection. The low half of the
    // result reports failures of the first pass and the high half those of the second: with page 3
    // selected, a failing page 5 sets bit 2 or bit 18. Pages listed as failing are erased as well.
    case kCmdTestPages: {
      uint32_t bits = 0;
      for (int i = 0; i < 16; ++i) {
        const int page = selectedPage_ + i;
        // Stops at the last page number; the bits for the pages beyond it stay 0.
        if (page > 0xFFFF) break;
        for (int b = 0; b < kPageSize; ++b) WriteMemoryByte(static_cast<uint32_t>(page) * kPageSize + b, 0xFF);
        if (options_.failingPages.count(page)) bits |= 1u << i;
        if (options_.failingPagesSecondPass.count(page)) bits |= 1u << (16 + i);
      }
      std::vector<uint8_t> answer(4);
      PutU32(answer.data(), bits);
      // The echo comes at once, the result after the erasing.
      Send(c, -1, {}, false, 0, echo, out);
      Send(c, -1, std::move(answer), true, options_.testPagesDelayMs * 1000LL, false, out);
      break;
    }
    case kCmdWriteInstructionChunk: {
      const uint8_t sum = Sum8(data_.data(), kInstructionChunkSize + 1);
      const uint8_t offset = data_[kInstructionChunkSize];
      // The checksum covers the chunk and its offset byte. The chunk is stored if the sum agrees
      // and the offset is a multiple of the chunk size within the instruction area.
      if (sum == data_[kInstructionChunkSize + 1] && offset % kInstructionChunkSize == 0 &&
          offset + kInstructionChunkSize <= kInstructionChunkArea) {
        std::copy(data_.begin(), data_.begin() + kInstructionChunkSize, image_.status.begin() + offset);
        reprogrammed_ = true;
      }
      // The sum computed here is returned whether or not the chunk was stored.
      Send(c, -1, {sum}, false, 0, false, out);
      break;
    }
    case kCmdSetClock: {
      const uint32_t code = GetU32(data_.data());
      int64_t ms = 0;
      anchored_ = true;
      clockBaseUs_ = nowUs;
      if (DecodeTimeCode(code, image_, &ms)) {
        clockBaseMs_ = ms;
        clockValid_ = true;
      } else {
        clockValid_ = false;
        // A code that cannot be decoded is kept as it is, and reading the state then returns it
        // unchanged until a valid time is set.
        frozenCode_ = code;
      }
      Send(c, -1, {Sum8(data_.data(), 4)}, false, 0, false, out);
      break;
    }
    case kCmdFlashPageBuffer:
      for (int i = 0; i < kPageSize; ++i) {
        // Writes to the selected page without moving the selection. The buffer keeps its contents,
        // so it can be written again after selecting another page.
        WriteMemoryByte(static_cast<uint32_t>(selectedPage_) * kPageSize + i, pageBuffer_[i]);
      }
      // Pages 0 and 1 hold the instructions on these versions, so writing one counts as loading a
      // new list.
      if (image_.Version() <= 2 && selectedPage_ < 2) reprogrammed_ = true;
      Send(c, -1, {}, false, 0, echo, out);
      break;
    case kCmdStart:
      measuring_ = true;
      // A restart without a new list leaves the instruction and write position as they are.
      if (reprogrammed_) {
        // A new list starts from its first instruction at the start of the
        // data memory (page 2 for versions 0..2, after the instruction pages).
        reprogrammed_ = false;
        uint8_t* state = image_.status.data() + kStateBlockOffset;
        state[4] = 0;
        state[5] = 0;
        PutU16(state + 6, static_cast<uint16_t>(image_.Version() <= 2 ? 2 : 0));
      }
      Send(c, -1, {}, false, 0, echo, out);
      break;
    case kCmdStop:
      measuring_ = false;
      Send(c, -1, {}, false, 0, echo, out);
      break;
    case kCmdAnalogPowerOn:
      analogPower_ = true;
      Send(c, -1, {}, false, 0, echo, out);
      break;
    case kCmdPowerOff:
      // All three bytes must equal the guard code; the last of them serves as the acknowledge.
      if (std::equal(data_.begin(), data_.end(), options_.guardCode.begin())) {
        Send(c, -1, {options_.guardCode[2]}, false, 0, false, out);
        // From here on the next byte from the host is lost while it powers the instrument up,
        // unless the control lines are raised first.
        poweredOff_ = true;
        measuring_ = false;
      } else if (!log_.empty()) {
        log_.back().answered = false;  // a wrong guard code is ignored
      }
      break;
    default:
      if (c >= kCmdWritePageBuffer && c <= kCmdWritePageBuffer + 14) {
        // The distance from the first command selects the part: a distance of 6 is part 3. The
        // parts may arrive in any order, and nothing reaches the memory until the flash command.
        const int part = (c - kCmdWritePageBuffer) / 2;
        std::copy(data_.begin(), data_.end(), pageBuffer_.begin() + part * kPageBufferPart);
        Send(c, -1, {Sum8(data_.data(), data_.size())}, false, 0, false, out);
      }
      break;
  }
}

}  // namespace qv::sim
