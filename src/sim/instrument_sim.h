#pragma once
// The КВЕР-Б3 side of the instrument protocol: a slave that answers
// single-byte commands with their echo, fixed-length records with an 8-bit
// additive checksum, acknowledges writes with their checksum, keeps a running
// clock, a memory of 256-byte pages and its instruction area, and can be told
// to misbehave (silence, lost echoes, stale bytes, slow answers, wrong
// checksums, short answers, line breaks and framing errors).
//
// The engine is a pure state machine on a microsecond time line that its
// transport supplies: InstrumentSimLink (an ILink in memory, in virtual or
// real time) and InstrumentSimPty (a pseudo-terminal served by a thread).
#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "instrument/protocol_constants.h"

namespace qv::sim {

// What the instrument holds: its records and its memory.
struct InstrumentImage {
  std::vector<uint8_t> chars;   // basic characteristics (16) or with the extended part (272)
  std::vector<uint8_t> status;  // 1056 bytes: instruction area (0..511), state block (512..575)
  std::vector<uint8_t> memory;  // memory image; memory[0] is at byte address memoryBase
  uint32_t memoryBase = 0;

  // Format version: bits 12..14 of the first word, 0 when that word is 0xFFFF.
  int Version() const;
  // Memory size in bytes by the characteristics (versions 0..2: KiB word;
  // 3 and above: block size times block count).
  uint32_t MemorySize() const;
};

// Reads a ".b3d" data file: 16 bytes of characteristics, 256 more when the
// format version is above 0, 1056 bytes of status, then the memory image
// (which starts at address 512 for versions 0..2, at 0 otherwise).
bool LoadB3d(const std::string& path, InstrumentImage* image, std::string* error);
// Writes the same layout (the memory image from memoryBase on).
bool SaveB3d(const std::string& path, const InstrumentImage& image, std::string* error);

// A small instrument to talk to when no data file is given: number 1234,
// made 15.03.2021, 256-byte blocks, a clock at 2024-05-06 07:08:09, and
// `pages` pages of recorded memory holding a pattern (page p, byte i:
// (p * 7 + i) & 0xFF). Versions 0..2 keep the instruction area in pages 0
// and 1 and the image from address 512.
InstrumentImage SampleImage(int version = 5, int pages = 64);

// The instrument's 32-bit time code. Versions 3 and above: packed fields
// (bits 0-5 second, 6-11 minute, 12-16 hour, 17-21 day, 22-25 month, 26-30
// year minus the base year, bit 31 the inverse of bit 30); versions 0..2:
// seconds since the base date at 00:00:00. The base is the manufacture date.
// Times are milliseconds since 1601 on the local wall clock.
uint32_t EncodeTimeCode(int64_t fileTimeMs, const InstrumentImage& image);
// False for a code that is no time.
bool DecodeTimeCode(uint32_t code, const InstrumentImage& image, int64_t* fileTimeMs);

enum class FaultKind {
  Silence,        // the command is not heard at all: no echo, no answer
  MissingEcho,    // the echo is lost; the rest of the answer follows
  StaleBytes,     // `bytes` come before the echo
  SlowAnswer,     // `delayMs` pass before the echo
  WrongChecksum,  // the answer's checksum (or acknowledge) byte is wrong
  ShortAnswer,    // only `keepBytes` data bytes come, then nothing
  LineBreak,      // a break on the line (CE_BREAK | CE_FRAME)
  FramingError,   // a framing error (CE_FRAME)
};

// One fault, struck on the commands it matches.
struct Fault {
  Fault() = default;
  explicit Fault(FaultKind k, int commandByte = -1) : kind(k), command(commandByte) {}

  FaultKind kind = FaultKind::Silence;
  int command = -1;  // command byte it strikes (0x5A: the wake-up); -1 any
  int page = -1;     // only page reads (0xE0) of this page; -1 any
  int times = 1;     // how many matching commands it strikes; -1 every one
  int delayMs = 0;   // SlowAnswer
  int keepBytes = 0; // ShortAnswer
  std::vector<uint8_t> bytes;  // StaleBytes
  // Line faults: false puts a 0x00 byte with the error before the echo (what a
  // break looks like to a receiver); true marks the first byte after the echo.
  bool afterEcho = false;
};

struct SimOptions {
  uint32_t baud = kInstrumentBaud;
  bool pace = true;        // send at the line rate, 10 bits per byte
  int answerDelayUs = 100; // the instrument's pause before it answers a byte
  // A sleeping instrument ignores everything but the wake-up; it falls asleep
  // `awakeMs` after the last byte it heard. Off by default.
  bool requireWakeUp = false;
  int awakeMs = 5000;
  // Data bytes of a command that stop coming for this long are dropped.
  int frameTimeoutMs = 1000;
  // Pause of the memory test (erasing 16 pages) before its answer.
  int testPagesDelayMs = 20;
  std::array<uint8_t, 3> guardCode = kPowerOffGuardCode;
  // Pages that fail the memory test (bit i of its answer for page + i), and
  // pages that fail its second pass (bit 16 + i).
  std::set<int> failingPages;
  std::set<int> failingPagesSecondPass;
  // Clock at start, ms since 1601; 0 takes the state block's time code (or
  // 2024-05-06 07:08:09 when that is no time).
  int64_t clockStartMs = 0;
};

// What the transport sends: after `delayUs` (counted from the end of the
// previous emission, or from the byte that caused it), these bytes; the
// first of them carries `errors` (line-error bits seen by the receiver).
struct Emission {
  int64_t delayUs = 0;
  std::vector<uint8_t> bytes;
  uint32_t errors = 0;
};

struct LoggedCommand {
  int64_t timeUs = 0;
  uint8_t command = 0;
  std::vector<uint8_t> data;  // bytes the host sent after the echo
  bool answered = false;      // false: ignored (unknown, asleep, silenced, bad frame)
};

class InstrumentSim {
 public:
  explicit InstrumentSim(InstrumentImage image, SimOptions options = {});

  // One byte arrived at nowUs; appends what the instrument sends back.
  void Receive(uint8_t byte, int64_t nowUs, std::vector<Emission>* out);
  // The transport's control lines (the memory link reports them).
  void ControlLines(bool on, int64_t nowUs);

  void AddFault(const Fault& fault);
  void ClearFaults();
  size_t PendingFaults() const;

  // The commands heard, oldest first (wake-ups included).
  std::vector<LoggedCommand> Log() const;
  // Command bytes heard and answered, without the wake-ups.
  std::vector<uint8_t> Commands() const;
  void ClearLog();

  // The instrument's records and memory as they are now (after writes).
  InstrumentImage Image() const;
  int64_t ClockMs(int64_t nowUs) const;
  void SetClockMs(int64_t fileTimeMs, int64_t nowUs);
  bool Measuring() const;
  bool AnalogPower() const;
  bool PoweredOff() const;
  int SelectedPage() const;
  std::vector<bool> ControlLineLog() const;
  const SimOptions& options() const { return options_; }
  int64_t ByteTimeUs() const;

 private:
  struct ActiveFault {
    Fault fault;
    int left;
  };
  struct Answer;  // built per command, then shaped by the faults

  bool Supported(uint8_t command) const;
  size_t DataLength(uint8_t command) const;
  // The first pending fault of this kind that matches, used up once; side -1
  // any, 0 only faults before the echo, 1 only after it.
  std::optional<Fault> Strike(FaultKind kind, uint8_t command, int page, int side = -1);
  bool Matches(const Fault& f, uint8_t command, int page) const;
  void Complete(int64_t nowUs, std::vector<Emission>* out);
  void Send(uint8_t command, int page, std::vector<uint8_t> data, bool withChecksum, int64_t extraDelayUs,
            bool echo, std::vector<Emission>* out);
  uint8_t ReadMemoryByte(uint32_t address) const;
  void WriteMemoryByte(uint32_t address, uint8_t value);
  std::vector<uint8_t> StateBlock(int64_t nowUs) const;
  int64_t ClockLocked(int64_t nowUs) const;
  void Anchor(int64_t nowUs);

  mutable std::mutex mu_;
  InstrumentImage image_;
  SimOptions options_;
  std::deque<ActiveFault> faults_;
  std::vector<LoggedCommand> log_;
  std::vector<bool> lineLog_;

  // Frame being collected: the command and the data bytes it needs.
  bool collecting_ = false;
  uint8_t command_ = 0;
  size_t need_ = 0;
  std::vector<uint8_t> data_;
  int64_t lastByteUs_ = 0;
  int64_t awakeUntilUs_ = -1;

  int selectedPage_ = 0;
  std::array<uint8_t, kPageSize> pageBuffer_{};
  bool measuring_ = false;
  bool analogPower_ = false;
  bool poweredOff_ = false;
  // The instruction area was written: the next start begins the new list.
  bool reprogrammed_ = false;

  bool anchored_ = false;
  int64_t clockBaseMs_ = 0;  // instrument clock at clockBaseUs_
  int64_t clockBaseUs_ = 0;
  bool clockValid_ = true;
  uint32_t frozenCode_ = 0;  // the code shown when the clock was set to no time
};

}  // namespace qv::sim
