#pragma once
// TPribMemReadTrd: the worker thread that reads the instrument in bulk (the
// characteristics and status after a state reading, the recorded memory after
// a data reading), a list of segments at a time, so that the window stays
// alive while megabytes arrive at 38400 baud. It holds the instrument mutex
// while it uses the link, reports progress (window message 2024) and its end
// (2025) to its owner, and shows at most one failure message.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/services.h"
#include "instrument/instrument_context.h"

namespace qv {

class CommandExchange;

// One part of a reading: an address of instrument memory (a multiple of 256,
// read page by page) or one of the record codes below, a length and where
// the bytes go.
struct ReadSegment {
  int64_t address = 0;
  size_t length = 0;
  uint8_t* buffer = nullptr;
};

enum SegmentRecord : int64_t {
  kSegmentStateBlock = -1,       // 64 bytes, command 0xDA
  kSegmentCharacteristics = -2,  // 16 bytes, 0xD6
  kSegmentExtended = -3,         // 256 bytes, 0xD9
  kSegmentInstructions = -4,     // 256 bytes, 0xB3
};

constexpr size_t kMaxSegmentLength = 10000000;
constexpr size_t kDataSegmentLength = 32768;

enum ReadingKind : int { kStateReading = 1, kDataReading = 2 };
// Results of a reading: 0 success, 1 a command failed, 2 the data phase
// failed; plus this when the reading was stopped on request.
constexpr int kReadStoppedOffset = 1000;

// Window messages of the workstation for the worker's progress, its end, and
// the save step that follows a data reading.
constexpr int kMsgReaderProgress = 2024;
constexpr int kMsgReaderFinished = 2025;
constexpr int kMsgSaveReadData = 2026;

// The segments of a state reading: basic characteristics, state block, the
// instruction area (two pages before format version 3, command 0xB3 from
// version 3 on) and, above version 0, the extended characteristics.
std::vector<ReadSegment> StateSegments(int charVersion, uint8_t* charBuf, uint8_t* statusBuf);
// The segments of a data reading: 32768 bytes each, the last one shorter.
// Empty when the length is 0 or the buffer is missing.
std::vector<ReadSegment> DataSegments(int64_t start, size_t length, uint8_t* buffer);
// At least one segment; lengths 1..10,000,000; buffers present; record codes
// -1..-4 only, and none for the second model; page addresses on 256 bytes.
bool SegmentsValid(const std::vector<ReadSegment>& segments, int model);

// The percent shown after a chunk of segment `segment` (0-based) was accepted,
// with `bytesRead` of `total` bytes in: bytes × (100 − 2 × segments) ÷ total
// + 2 × (segment + 1) while the 2 % per segment fit (at most 50 segments);
// beyond that bytes × 100 ÷ total. Never above 100; 100 when all is in.
int ReadingProgress(size_t bytesRead, size_t total, int segments, int segment);

// What the reader tells its owner. Both are called on the reader's thread:
// the owner marshals them to its own thread (the window posts 2024 and 2025).
class ReaderSink {
 public:
  virtual ~ReaderSink() = default;
  virtual void ReaderProgress(int kind, const std::string& text, int percent) = 0;
  virtual void ReaderFinished(int kind, int result) = 0;
};

// A ReaderSink that queues the events for an owner without a message loop
// (the command-line tool, tests): the owner waits and drains.
struct ReaderEvent {
  int message = 0;  // kMsgReaderProgress or kMsgReaderFinished
  int kind = 0;
  std::string text;
  int percent = -1;
  int result = 0;
};

class ReaderMailbox : public ReaderSink {
 public:
  void ReaderProgress(int kind, const std::string& text, int percent) override;
  void ReaderFinished(int kind, int result) override;
  // The next event, waiting up to timeoutMs; false when none came.
  bool Wait(ReaderEvent& out, int timeoutMs);
  std::vector<ReaderEvent> Drain();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<ReaderEvent> events_;
};

class TPribMemReadTrd {
 public:
  // The notifier is called from the reader's thread (its Qt implementation
  // marshals to the window's thread); the pacer times the protocol pauses.
  TPribMemReadTrd(InstrumentContext& context, ReaderSink* owner, Notifier& notifier, Pacer& pacer);
  // Requests a stop and waits for the thread.
  ~TPribMemReadTrd();
  TPribMemReadTrd(const TPribMemReadTrd&) = delete;
  TPribMemReadTrd& operator=(const TPribMemReadTrd&) = delete;

  // Copies the segments, takes the link and the mutex of the context as they
  // are now, records the model and starts the thread. Once per object.
  void Start(int kind, int model, const std::vector<ReadSegment>& segments, const std::string& text);

  // The stop request, read by the thread between its steps.
  void RequestStop() { stop_.store(true); }
  bool StopRequested() const { return stop_.load(); }
  // The thread has been started and has not ended.
  bool Running() const;
  // Waits up to ms for the end; true when the thread has ended (or never ran).
  bool WaitFor(int ms);

  int kind() const { return kind_; }
  // Data bytes accepted so far (the thread's return value).
  size_t BytesRead() const { return bytesRead_.load(); }
  // Bytes of every segment together (from Start on).
  size_t TotalBytes() const { return plannedBytes_.load(); }
  // The result as posted with the end message (valid once ended).
  int Result() const { return posted_.load(); }

 private:
  void Run();
  // The reading under the mutex; returns the result.
  int ReadAll(CommandExchange& ex);
  // The steps of ReadAll. How a step ended: go on, try the segment once
  // more, or end the reading with result_.
  enum class StepEnd { Next, Retry, Stop };
  struct SegmentCursor;
  bool WakeUpForReading(CommandExchange& ex);
  bool ReadSegmentWithRetry(CommandExchange& ex, size_t index);
  StepEnd AttemptSegment(CommandExchange& ex, SegmentCursor& cursor, size_t index);
  StepEnd ReceiveChunk(CommandExchange& ex, SegmentCursor& cursor, size_t index);
  StepEnd CommandRefused(int code, const SegmentCursor& cursor);
  void ShowProgress(const std::string& text);
  void Fail(const std::string& text, const std::string& caption, MsgIcon icon = MsgIcon::None);

  InstrumentContext& context_;
  ReaderSink* owner_;
  Notifier& notifier_;
  Pacer& pacer_;
  std::shared_ptr<ILink> link_;
  std::shared_ptr<std::timed_mutex> mutex_;
  bool identified_ = false;

  std::vector<ReadSegment> segments_;
  int kind_ = 0;
  int model_ = 0;
  std::string startText_;
  int progress_ = 0;
  int result_ = 1;         // what the reading reports if it ends now
  size_t totalBytes_ = 0;  // of every segment
  std::atomic<size_t> plannedBytes_{0};

  CancelFlag stop_{false};
  std::atomic<size_t> bytesRead_{0};
  std::atomic<int> posted_{0};

  mutable std::mutex endMu_;
  std::condition_variable endCv_;
  bool started_ = false;
  bool ended_ = false;
  std::thread thread_;
};

// Raises the calling thread to time-critical priority, or back to normal.
// Best effort: where the system refuses, the thread keeps its priority.
void SetReaderThreadPriority(bool timeCritical);

}  // namespace qv
