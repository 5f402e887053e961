#pragma once
// The depth pulse counter simulator: the winch's counter as the recorder sees
// it. A scripted cable run (descent, stops, ascent) turns the measuring wheel;
// the counter counts in quantisation steps, keeps its own clock, sees the
// magnetic marks fixed on the cable and, when a mark passes inside the window
// it was told to expect, corrects its count to the expected mark. It streams
// short and long frames of either counter type and obeys the set-count (0x53),
// set-window (0x18) and acknowledge (0xF0 + n) commands. Faults on request:
// clock jumps, wrong checksums, garbage bytes, silence, line errors.
//
// CounterModel runs in virtual time (milliseconds from the start of the run);
// CounterSimLink puts it behind ILink in memory, CounterPtySim on a
// pseudo-terminal at 19200-baud pacing in real time.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/services.h"
#include "link/link.h"

namespace qv::sim {

// One stretch of the run: the cable moves at a constant speed (cm/s, positive
// downward) for a while. After the last stretch the cable stands still.
struct CounterMotion {
  int64_t durationMs = 0;
  double speedCmPerS = 0;
};

struct CounterSimConfig {
  int counterType = 1;       // 1: hundredths, sync 0xAA 0xFF; 0: 1/96 s, sync 0xDD 0xFF
  int longEvery = 1;         // one long frame every n frames, short frames between
  int framePeriodMs = 100;   // one frame every period
  double stepCm = 1.0;       // cm per count
  double startDepthCm = 0;   // true depth of the tool at time 0
  std::vector<CounterMotion> motion;
  double wheelScale = 1.0;   // counted distance / true distance (a worn wheel)
  double markSpacingCm = 0;  // 0: no marks on the cable
  double firstMarkCm = 0;    // marks at first + k x spacing, every integer k
  // The mark bit stays set until the recorder answers the mark with a window
  // command, or this long: the recorder looks only at the latest frame every
  // 150 ms, and its reads take up to 250 ms, so a bit in one frame would be lost.
  int markHoldMs = 1000;
  int32_t startTime = 0;     // counter clock at time 0, hundredths of a second
  int32_t startCount = 0;    // count at time 0
};

// A command the counter received (with a valid check byte).
struct CounterCommand {
  int64_t ms = 0;
  uint8_t code = 0;        // 0x53, 0x18 or 0xF0 + n
  int32_t value = 0;       // 0x53: count; 0x18: expected mark
  int32_t halfWidth = 0;   // 0x18
};

// A magnetic mark passing the counter's sensor.
struct CounterMarkEvent {
  int64_t ms = 0;
  double markCm = 0;         // the mark's true depth
  bool corrected = false;    // inside the window: the count became the expected mark
  int32_t countBefore = 0;   // count at the mark before any correction
  int32_t expected = 0;      // the window's expected mark at that moment
};

class CounterModel {
 public:
  explicit CounterModel(CounterSimConfig config);

  // Moves the run on to time ms (never backwards) and returns the bytes the
  // counter sent in the meantime: one frame per period, plus injected bytes.
  std::vector<uint8_t> AdvanceTo(int64_t ms);
  // Bytes from the recorder; complete commands take effect at once.
  void Receive(const uint8_t* data, size_t n);

  // Faults.
  void JumpClock(int32_t hundredths);   // the clock jumps (negative: backwards)
  void SetStatus(int status);           // an event status, held until acknowledged
  void CorruptFrames(int n);            // the next n frames carry a wrong check byte
  void InjectBytes(const std::vector<uint8_t>& bytes);  // sent before the next frame
  void SetSilent(bool silent);          // the counter stops sending frames

  // The run as it is.
  int64_t NowMs() const;
  double TrueDepthCm(int64_t ms) const;
  double TrueDepthCm() const { return TrueDepthCm(NowMs()); }
  int32_t Count() const;
  int32_t Time() const;  // hundredths of a second
  int Status() const;
  int32_t ExpectedMark() const;
  int32_t HalfWidth() const;
  std::vector<CounterCommand> Commands() const;
  std::vector<CounterMarkEvent> Marks() const;
  int64_t FramesSent() const;
  const CounterSimConfig& Config() const { return config_; }

 private:
  void MoveTo(int64_t ms);
  std::vector<uint8_t> Frame();
  void Command(const std::vector<uint8_t>& bytes);

  mutable std::mutex mu_;
  CounterSimConfig config_;
  int64_t now_ = 0;
  int64_t nextFrameMs_ = 0;
  int64_t frames_ = 0;
  double countPos_ = 0;  // counts, fractional
  int32_t clockOffset_ = 0;
  int status_ = 0;
  bool markBit_ = false;
  int64_t markAt_ = 0;
  int32_t expected_ = 0, half_ = 0;
  int corrupt_ = 0;
  bool silent_ = false;
  std::vector<uint8_t> injected_;
  std::vector<uint8_t> rx_;
  std::vector<CounterCommand> commands_;
  std::vector<CounterMarkEvent> marks_;
};

// The counter behind ILink, in memory and in virtual time: a Read advances
// the model to the pacer's time and returns what the counter has sent (no
// waiting: an empty line reads as a time-out with no bytes).
class CounterSimLink : public ILink {
 public:
  CounterSimLink(CounterModel& model, Pacer& pacer, LinkKind kind = LinkKind::Serial) : model_(model), pacer_(pacer), kind_(kind) {}

  // Faults of the link itself.
  bool failOpen = false;       // Open and Configure fail (the port is unusable)
  uint32_t lineErrors = 0;     // reported once by the next ClearErrors
  bool failWrites = false;

  // What the recorder did to the link.
  int opens = 0, purges = 0, configures = 0;
  uint32_t readTimeoutMs = 0;

  PortList EnumPorts() override { return {}; }
  bool Open(const PortEntry& entry) override;
  void Close() override { open_ = false; }
  bool Configure(uint32_t baud, int stopBits, int byteSize, uint32_t usbTransferSize, uint32_t latencyMs) override;
  bool SetReadTimeout(uint32_t ms) override;
  bool Read(uint8_t* buf, size_t n, size_t* got) override;
  bool Write(const uint8_t* buf, size_t n, size_t* put) override;
  bool Purge(unsigned mask) override;
  bool ClearErrors(uint32_t* errors, ComStat* stat) override;
  bool SetRxEvent(void*, bool) override { return false; }
  const PortEntry* OpenedPort() const override { return open_ ? &entry_ : nullptr; }
  void* Handle() const override { return nullptr; }
  LinkKind Kind() const override { return kind_; }

 private:
  CounterModel& model_;
  Pacer& pacer_;
  LinkKind kind_;
  bool open_ = false;
  PortEntry entry_;
  std::vector<uint8_t> pending_;
};

// The counter on the master side of a pseudo-terminal, in real time: its own
// thread sends the frames at 19200-baud pacing (10 bits a byte) and takes the
// commands. The recorder opens SlavePath() with the real serial link.
//
// With a link path, SlavePath() is that path, a symbolic link to the current
// pseudo-terminal: the port keeps its name when the line goes and comes back
// (HangUp, ComeBack), as an adapter pulled out and plugged in again does.
class CounterPtySim {
 public:
  explicit CounterPtySim(CounterSimConfig config, std::string linkPath = {});
  ~CounterPtySim();  // stops the thread
  CounterPtySim(const CounterPtySim&) = delete;
  CounterPtySim& operator=(const CounterPtySim&) = delete;

  bool ok() const;
  const std::string& error() const;
  const std::string& SlavePath() const;
  // Starts the run (time 0 is now) and the thread.
  bool Start();
  void Stop();
  CounterModel& Model() { return model_; }
  // Milliseconds since Start.
  int64_t ElapsedMs() const;
  int64_t BytesSent() const { return bytesSent_.load(); }
  // The line goes: the pseudo-terminal is closed (the recorder's reads fail)
  // and the link path removed; the run goes on, what the counter sends in the
  // meantime is lost. ComeBack opens a new pseudo-terminal under the same
  // link path. Both need a link path.
  bool HangUp();
  bool ComeBack();

 private:
  void Run();

  CounterModel model_;
  struct Impl;
  Impl* impl_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> bytesSent_{0};
};

}  // namespace qv::sim
