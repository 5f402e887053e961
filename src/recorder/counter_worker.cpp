/*
 * Runs the loop that reads the counter and publishes its latest values. Post and PostOpen leave a
 * command in the mailbox, and Step picks it up, opens the link if asked, reads once into the ring
 * and lets TakeFrames pass good frames to CounterShared. Three locks keep separate things apart:
 * the mailbox, the stored state, and the link object against Send. An end command or a full ring
 * sets ended_, after which Step does nothing more.
 */
#include "recorder/counter_worker.h"

#include <chrono>

#include "common/services.h"

namespace qv {

void CounterShared::Store(const CounterFrame& frame, int counterType) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    state_.count = frame.count;
    state_.time = counterType == 0 ? Type0TimeToHundredths(frame.time) : frame.time;
    state_.status = frame.status;
    state_.mark = frame.mark;
    // A short frame has no window values, so those of the last long frame stay in place.
    if (frame.isLong) {
      state_.windowLow = frame.windowLow;
      state_.expectedMark = frame.expectedMark;
      state_.windowHigh = frame.windowHigh;
    }
  }
  // The flag is raised after the state is complete, so a reader that sees it finds the whole
  // frame.
  newData_.exchange(1);
}

bool CounterShared::TakeNew(CounterState* out) {
  // The flag is cleared before the copy. A frame stored in between sets it again, so the same
  // state may be delivered twice but a new one is not missed.
  if (newData_.exchange(0) == 0) return false;
  std::lock_guard<std::mutex> lock(mu_);
  *out = state_;
  return true;
}

CounterState CounterShared::Peek() const {
  std::lock_guard<std::mutex> lock(mu_);
  return state_;
}

CounterWorker::CounterWorker(CounterShared& shared, Notifier* notifier, LinkFactory factory)
    : shared_(shared), notifier_(notifier), factory_(std::move(factory)) {
  if (!factory_) factory_ = [](LinkKind kind) { return CreateLink(kind); };
}

CounterWorker::~CounterWorker() {
  // A thread that has finished but was not joined is still joinable and must be joined before its
  // std::thread is destroyed.
  if (thread_.joinable()) {
    Post(kWorkerEnd);
    thread_.join();
  }
}

void CounterWorker::Start() {
  // A worker that has ended is not started again; a new object is needed.
  if (thread_.joinable() || ended_) return;
  thread_ = std::thread([this] {
    SetCurrentThreadTimeCritical();
    while (Step(50)) {
    }
  });
}

void CounterWorker::Post(int code) {
  {
    std::lock_guard<std::mutex> lock(mailMu_);
    code_ = code;
    signalled_ = true;
  }
  mailCv_.notify_one();
}

void CounterWorker::PostOpen(LinkKind kind, const PortEntry& entry) {
  {
    // Kind, entry and code change under one lock, so the worker cannot pair a new kind with an old
    // entry.
    std::lock_guard<std::mutex> lock(mailMu_);
    postedKind_ = kind;
    postedEntry_ = entry;
    code_ = kWorkerOpenLink;
    signalled_ = true;
  }
  mailCv_.notify_one();
}

void CounterWorker::Join() {
  if (thread_.joinable()) thread_.join();
}

bool CounterWorker::Step(int waitMs) {
  if (ended_) return false;
  int code = 0;
  LinkKind kind = LinkKind::Serial;
  PortEntry entry;
  bool signalled = false;
  {
    std::unique_lock<std::mutex> lock(mailMu_);
    // With waitMs at 0 the mailbox is only looked at. The command is copied out and the lock
    // released before the link is opened, so posting does not wait for a slow open.
    if (waitMs > 0) mailCv_.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return signalled_; });
    if (signalled_) {
      signalled = true;
      signalled_ = false;  // auto-reset
      code = code_;
      kind = postedKind_;
      entry = postedEntry_;
    }
  }
  if (signalled) {
    if (code == kWorkerEnd || code == kWorkerEndOnClose) {
      ended_ = true;
      return false;
    }
    if (code == kWorkerOpenLink) OpenLink(kind, entry);
  }
  if (!usable_) return true;

  // The type starts unknown on each pass, so one learned from a long frame does not carry over to
  // the next read.
  int counterType = kCounterTypeNone;
  uint8_t buf[kCounterReadChunk];
  size_t got = 0;
  const bool readOk = link_->Read(buf, sizeof buf, &got);
  // A read without bytes also comes here, as after a time-out; it clears line errors but does not
  // give up the link unless the read itself failed.
  if (!readOk || got == 0) {
    uint32_t errors = 0;
    const bool cleared = link_->ClearErrors(&errors, nullptr);
    if (errors != 0) {
      if (notifier_) notifier_->PlaySystemSound("SystemHand");
      link_->Purge(kPurgeBoth);
    }
    // A line that has gone (an adapter pulled out, the far end closed) would
    // fail every read from now on: give it up, and the timer opens the port
    // anew every second tick until the counter is back.
    if (!readOk && (!cleared || (errors & CE_IOE))) usable_ = false;
    return true;
  }
  if (got > sizeof buf) got = sizeof buf;
  if (!ring_.Put(buf, got)) {
    // The frames cannot be taken out as fast as they come: the worker stops
    // and the values freeze.
    if (notifier_) notifier_->Beep(BeepKind::Error);
    ended_ = true;
    return false;
  }
  TakeFrames(&counterType);
  return true;
}

void CounterWorker::TakeFrames(int* counterType) {
  RawFrame raw;
  // The shortest frame has 12 bytes, 2 of sync and 10 of payload; anything less waits for the next
  // read.
  while (ring_.Pending() > 11) {
    if (!FindFrame(ring_, &raw)) return;
    if (!PayloadSumOk(raw)) {
      if (notifier_) notifier_->PlaySystemSound("SystemAsterisk");
      // FindFrame has already removed the bad frame, so the search goes on behind it.
      continue;
    }
    const int type = CounterTypeOf(raw.kind);
    if (type != kCounterTypeNone) *counterType = type;
    // A short frame carries no type: it is used only after a long frame of
    // the same batch has told which counter sends.
    if (*counterType == kCounterTypeNone) continue;
    shared_.Store(DecodeFrame(raw), *counterType);
  }
}

void CounterWorker::OpenLink(LinkKind kind, const PortEntry& entry) {
  std::lock_guard<std::mutex> lock(linkMu_);
  usable_ = false;
  // The old link is destroyed before the new one is made, so the same port can be opened again.
  link_.reset();
  link_ = factory_(kind);
  if (!link_) return;
  kind_ = link_->Kind();
  link_->Open(entry);  // its result is not used: Configure tells
  // The two last zeros leave a USB adapter's transfer size and latency timer as they are.
  bool usable = link_->Configure(kCounterBaud, 0, 8, 0, 0);
  if (usable) {
    link_->SetReadTimeout(kCounterReadTimeoutMs);
    if (link_->Kind() == LinkKind::Serial) RaiseCounterPowerLines(*link_);
  }
  // Part of a frame left from the old link must not be joined to bytes from the new one.
  ring_.Clear();
  usable_ = usable;
}

SendResult CounterWorker::Send(const std::vector<uint8_t>& bytes) {
  // Step reads without this lock, because the pass that reads is also the one that replaces link_;
  // a read waiting for its time-out therefore does not hold up a command.
  std::lock_guard<std::mutex> lock(linkMu_);
  if (!usable_ || !link_ || bytes.empty()) return SendResult::LinkNotUsable;
  if (!link_->WriteByte(bytes[0])) return SendResult::Failed;
  if (bytes.size() > 1) {
    size_t put = 0;
    if (!link_->Write(bytes.data() + 1, bytes.size() - 1, &put) || put != bytes.size() - 1)
      return SendResult::Failed;
  }
  return SendResult::Sent;
}

}  // namespace qv
