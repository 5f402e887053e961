#pragma once
// The counter worker: one thread that owns the reading side of the counter
// link, gathers bytes into the ring buffer, finds the frames and stores the
// latest one under one lock with an atomic new-data flag. The window thread
// talks to it through a command code and an auto-reset event.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "link/link.h"
#include "recorder/counter_protocol.h"

namespace qv {

class Notifier;

// Commands of the worker's mailbox.
enum WorkerCommand : int {
  kWorkerOpenLink = 272,  // open the link again with the posted kind and entry
  kWorkerEnd = 16,
  kWorkerEndOnClose = 18,  // posted by the window when it closes
};

// The latest frame as the timer sees it; time in hundredths of a second.
struct CounterState {
  int32_t count = 0;
  int32_t time = 0;
  int32_t status = 0;
  bool mark = false;
  int32_t windowLow = 0;     // counts; long frames only
  int32_t expectedMark = 0;  // counts; long frames only
  int32_t windowHigh = 0;    // counts; long frames only
};

// Counter state shared by the worker (writer) and the timer (reader).
class CounterShared {
 public:
  // Stores a frame of a counter of the given type (0 or 1) and sets new data.
  void Store(const CounterFrame& frame, int counterType);
  // Takes the new-data flag (atomic exchange to 0); when it was set, copies
  // the state out under the lock and returns true.
  bool TakeNew(CounterState* out);
  CounterState Peek() const;

 private:
  mutable std::mutex mu_;
  CounterState state_;
  std::atomic<int32_t> newData_{0};
};

enum class SendResult { Sent, LinkNotUsable, Failed };

class CounterWorker {
 public:
  using LinkFactory = std::function<std::unique_ptr<ILink>(LinkKind kind)>;

  // notifier plays the line-error and checksum sounds; it is called from the
  // worker thread. The factory makes the link for a kind (default CreateLink).
  CounterWorker(CounterShared& shared, Notifier* notifier, LinkFactory factory = {});
  ~CounterWorker();
  CounterWorker(const CounterWorker&) = delete;
  CounterWorker& operator=(const CounterWorker&) = delete;

  // Starts the thread (once); it loops Step(50) until ended.
  void Start();
  // Posts a command and signals the event; a later post before the worker
  // looks replaces the code.
  void Post(int code);
  // Posts 272 with the link kind and the port entry to open.
  void PostOpen(LinkKind kind, const PortEntry& entry);
  // Waits until the thread has ended (post an end command first).
  void Join();

  // One pass of the worker loop: wait up to waitMs for a command, then read
  // once and take out every complete frame. False when the worker has ended
  // (end command, or the ring buffer overflowed).
  bool Step(int waitMs);

  bool LinkUsable() const { return usable_.load(); }
  bool Ended() const { return ended_.load(); }
  bool Started() const { return thread_.joinable(); }
  // The kind of the link opened last.
  LinkKind OpenedLinkKind() const { return kind_.load(); }

  // Writes a command from the window thread: the command byte, then the data.
  // The link object is replaced only under the same lock, so a write never
  // meets a link being destroyed.
  SendResult Send(const std::vector<uint8_t>& bytes);

 private:
  void OpenLink(LinkKind kind, const PortEntry& entry);
  void TakeFrames(int* counterType);

  CounterShared& shared_;
  Notifier* notifier_;
  LinkFactory factory_;

  // Mailbox: command code and auto-reset event.
  std::mutex mailMu_;
  std::condition_variable mailCv_;
  bool signalled_ = false;
  int code_ = 0;
  LinkKind postedKind_ = LinkKind::Serial;
  PortEntry postedEntry_;

  std::mutex linkMu_;  // guards replacing link_ against Send
  std::unique_ptr<ILink> link_;
  std::atomic<bool> usable_{false};
  std::atomic<LinkKind> kind_{LinkKind::Serial};
  std::atomic<bool> ended_{false};

  RingBuf ring_;
  std::thread thread_;
};

// Priorities: the worker runs time-critical, the window thread at the highest
// normal level once the link works. Best effort; false when the system
// refused (an ordinary user may not raise priorities on every system).
bool SetCurrentThreadTimeCritical();
bool RaiseCurrentThreadPriority();
// Raises DTR and RTS on a serial link (the counter interface is powered from
// them). A line that the device does not support counts as raised.
bool RaiseCounterPowerLines(ILink& link);

}  // namespace qv
