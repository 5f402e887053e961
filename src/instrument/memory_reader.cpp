/*
 * Splits a state or data reading into address, length and buffer segments and fetches them on a
 * worker thread. Start copies the request and launches Run, which checks the list, takes the
 * instrument mutex and hands a CommandExchange down through ReadAll, ReadSegmentWithRetry,
 * AttemptSegment and ReceiveChunk. A SegmentCursor carries the position between these steps, so a
 * retry resumes where the failure happened, while result_ holds the code to report if the reading
 * ends there. Progress and the final code leave through ReaderSink on the worker's thread, and
 * ReaderMailbox queues them for an owner that polls. Stopping is cooperative: a flag is tested
 * between steps.
 */
#include "instrument/memory_reader.h"
#include "instrument/model_ids.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "instrument/command_exchange.h"

namespace qv {

// statusBuf must hold 576 bytes: the instruction area at 0..511 and the 64-byte state block behind
// it. charBuf must hold 16 bytes, or 272 when charVersion is above 0. From version 3 on only the
// first 256 instruction bytes are filled, and bytes 256..511 keep what the caller put there.
std::vector<ReadSegment> StateSegments(int charVersion, uint8_t* charBuf, uint8_t* statusBuf) {
  std::vector<ReadSegment> s;
  s.push_back({kSegmentCharacteristics, 16, charBuf});
  s.push_back({kSegmentStateBlock, 64, statusBuf + 512});
  if (charVersion >= 3)
    s.push_back({kSegmentInstructions, 256, statusBuf});
  else
    s.push_back({0, 512, statusBuf});
  if (charVersion > 0) s.push_back({kSegmentExtended, 256, charBuf + 16});
  return s;
}

std::vector<ReadSegment> DataSegments(int64_t start, size_t length, uint8_t* buffer) {
  std::vector<ReadSegment> s;
  if (length == 0 || buffer == nullptr) return s;
  // For 70000 bytes the offsets are 0, 32768 and 65536 and the last length is 4464. The step is a
  // multiple of 256, so the page alignment of start carries over to the later segments.
  for (size_t at = 0; at < length; at += kDataSegmentLength)
    s.push_back({start + static_cast<int64_t>(at), std::min(kDataSegmentLength, length - at), buffer + at});
  return s;
}

bool SegmentsValid(const std::vector<ReadSegment>& segments, int model) {
  if (segments.empty()) return false;
  for (const ReadSegment& s : segments) {
    if (s.length < 1 || s.length > kMaxSegmentLength || s.buffer == nullptr) return false;
    if (s.address < 0) {
      // Record codes run downward from -1 to -4, so a value below kSegmentInstructions matches no
      // record.
      if (model == ModelSecond || s.address < kSegmentInstructions) return false;
    } else if (s.address % 256 != 0 || s.address / 256 > 0xFFFF) {
      // The select command carries a 16-bit page number.
      return false;
    }
  }
  return true;
}

int ReadingProgress(size_t bytesRead, size_t total, int segments, int segment) {
  if (total == 0) return 100;
  const uint64_t bytes = std::min<uint64_t>(bytesRead, total);
  // With 4 segments of 16, 64, 256 and 256 bytes the total is 592. After the first one the bytes
  // give 16 * 92 / 592 = 2 and the segment adds 2, so 4 is shown; after the last one it is 92 + 8
  // = 100. Above 50 segments the factor 100 - 2 * segments would turn negative, hence the plain
  // byte ratio.
  const int64_t percent = 2 * static_cast<int64_t>(segments) <= 100
                              ? static_cast<int64_t>(bytes * static_cast<uint64_t>(100 - 2 * segments) / total) +
                                    2 * (static_cast<int64_t>(segment) + 1)
                              : static_cast<int64_t>(bytes * 100 / total);
  return static_cast<int>(std::clamp<int64_t>(percent, 0, 100));
}

// ---------------------------------------------------------------------------

void ReaderMailbox::ReaderProgress(int kind, const std::string& text, int percent) {
  std::lock_guard<std::mutex> lock(mu_);
  events_.push_back({kMsgReaderProgress, kind, text, percent, 0});
  cv_.notify_all();
}

void ReaderMailbox::ReaderFinished(int kind, int result) {
  std::lock_guard<std::mutex> lock(mu_);
  events_.push_back({kMsgReaderFinished, kind, {}, -1, result});
  cv_.notify_all();
}

bool ReaderMailbox::Wait(ReaderEvent& out, int timeoutMs) {
  std::unique_lock<std::mutex> lock(mu_);
  // The predicate is tested before sleeping, so an event queued before the call is returned at
  // once, and a spurious wake-up does not pass for an event.
  if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !events_.empty(); }))
    return false;
  out = std::move(events_.front());
  events_.pop_front();
  return true;
}

std::vector<ReaderEvent> ReaderMailbox::Drain() {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<ReaderEvent> out(events_.begin(), events_.end());
  events_.clear();
  return out;
}

// ---------------------------------------------------------------------------

TPribMemReadTrd::TPribMemReadTrd(InstrumentContext& context, ReaderSink* owner, Notifier& notifier,
                                 Pacer& pacer)
    : context_(context), owner_(owner), notifier_(notifier), pacer_(pacer) {}

TPribMemReadTrd::~TPribMemReadTrd() {
  RequestStop();
  // The join is required because the thread works on this object's members. A thread still waiting
  // for the instrument mutex notices the stop request after one 250 ms step at the latest.
  if (thread_.joinable()) thread_.join();
}

void TPribMemReadTrd::Start(int kind, int model, const std::vector<ReadSegment>& segments,
                            const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(endMu_);
    if (started_) return;
    started_ = true;
  }
  kind_ = kind;
  model_ = model;
  segments_ = segments;
  startText_ = text;
  // These shared pointers keep the link and its mutex alive for the whole reading, even if the
  // context is given others meanwhile.
  link_ = context_.link;
  mutex_ = context_.mutex;
  identified_ = context_.identified.load();
  size_t planned = 0;
  for (const ReadSegment& s : segments) planned += s.length;
  plannedBytes_ = planned;
  // Must stay the last step: Run reads the fields set above without a lock and relies on their
  // being complete when the thread starts.
  thread_ = std::thread([this] { Run(); });
}

bool TPribMemReadTrd::Running() const {
  std::lock_guard<std::mutex> lock(endMu_);
  return started_ && !ended_;
}

bool TPribMemReadTrd::WaitFor(int ms) {
  std::unique_lock<std::mutex> lock(endMu_);
  return endCv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !started_ || ended_; });
}

void TPribMemReadTrd::ShowProgress(const std::string& text) {
  if (owner_) owner_->ReaderProgress(kind_, text, progress_);
}

void TPribMemReadTrd::Fail(const std::string& text, const std::string& caption, MsgIcon icon) {
  notifier_.Show(caption, text, icon);
}

void TPribMemReadTrd::Run() {
  int result = 1;
  bytesRead_ = 0;
  const bool valid = identified_ && link_ && mutex_ && owner_ && SegmentsValid(segments_, model_);
  if (valid) {
    // Wait for the instrument mutex in steps of 250 ms; a stop request ends the wait.
    bool locked = false;
    while (!locked && !StopRequested())
      locked = mutex_->try_lock_for(std::chrono::milliseconds(250));
    if (locked) {
      // Published only while the mutex is held, so the context refers to the stop flag of the
      // reader that is using the link.
      context_.cancel.store(&stop_);
      link_->Purge(kPurgeBoth);
      progress_ = 0;
      SetReaderThreadPriority(true);
      CommandExchange ex(link_.get(), context_, pacer_, notifier_);
      try {
        result = ReadAll(ex);
      } catch (const std::exception&) {
        Fail("Сбой в программе", "Ошибка");
      }
      CancelFlag* ours = &stop_;
      // Clears the pointer only if it still refers to this reader's flag. It has to happen before
      // the unlock and before this object dies, or the context would keep a pointer to a stale
      // flag.
      context_.cancel.compare_exchange_strong(ours, nullptr);
      mutex_->unlock();
    }
  }
  SetReaderThreadPriority(false);
  // A stop during the wait for the mutex gives 1 + 1000 = 1001, and one during the data phase
  // gives 1002.
  const int posted = result + (StopRequested() ? kReadStoppedOffset : 0);
  // Stored before the end event goes out, so an owner that calls Result() from ReaderFinished
  // already gets the final code.
  posted_ = posted;
  if (owner_) owner_->ReaderFinished(kind_, posted);
  segments_.clear();
  notifier_.Beep(BeepKind::Simple);
  link_.reset();
  mutex_.reset();
  {
    std::lock_guard<std::mutex> lock(endMu_);
    // Set after the event has been sent and the link released. Running() can therefore still be
    // true while the owner handles ReaderFinished, and once WaitFor sees the end this reader no
    // longer holds the link.
    ended_ = true;
  }
  endCv_.notify_all();
}

namespace {

std::string LineErrorText(uint32_t errors) {
  std::string text = "При приёме данных возникла следующие ошибки:";
  if (errors & CE_BREAK) text += "\nПерерыв в передаче по линии связи";
  if (errors & CE_FRAME) text += "\nОшибка в кадре данных";
  if (errors & CE_MODE) text += "\nНеподдерживаемый режим работы порта";
  if (errors & CE_OVERRUN) text += "\nНаложение байт";
  if (errors & CE_RXOVER) text += "\nПереполнение принимающего буфера";
  return text;
}

}  // namespace

// Where the reading of one segment stands.
struct TPribMemReadTrd::SegmentCursor {
  ReadSegment& seg;       // its address and length move on with every page accepted
  size_t remaining = 0;   // bytes still to read
  uint8_t* dest = nullptr;
  std::string text;       // the progress text, and the failure's text
  size_t remembered = 0;  // bytes read when the page being read began
  bool firstTry = true;
};

int TPribMemReadTrd::ReadAll(CommandExchange& ex) {
  result_ = 1;
  if (model_ == ModelThird && !WakeUpForReading(ex)) return result_;
  // Summed before the first segment is read, because ReceiveChunk shortens the lengths as it
  // accepts data.
  totalBytes_ = 0;
  for (const ReadSegment& s : segments_) totalBytes_ += s.length;
  for (size_t i = 0; i < segments_.size(); ++i)
    if (!ReadSegmentWithRetry(ex, i)) return result_;
  return 0;
}

bool TPribMemReadTrd::WakeUpForReading(CommandExchange& ex) {
  // The first wake-up may meet a sleeping instrument; the second must be answered.
  if (ex.WakeUp() != kResultOk) return true;
  const int code = ex.WakeUp();
  if (code == kResultOk) return true;
  Fail("Прибор не отвечает\nКод ошибки - " + std::to_string(code), "Ошибка", MsgIcon::Error);
  return false;
}

bool TPribMemReadTrd::ReadSegmentWithRetry(CommandExchange& ex, size_t index) {
  ReadSegment& seg = segments_[index];
  // The cursor refers to the element of segments_ itself, so its address moves on with the
  // accepted pages. A second AttemptSegment then selects the failed page instead of the start of
  // the segment.
  SegmentCursor c{seg, seg.length, seg.buffer, startText_, bytesRead_};
  ++progress_;
  for (;;) {  // one attempt at the segment
    if (StopRequested()) return false;
    notifier_.Beep(BeepKind::Simple);
    if (model_ != ModelThird) {
      // Only the third model is read; the reading ends here rather than
      // reporting success without data.
      Fail("Ошибка в типе аппаратуры\nНеправильное выполнение программы", "Ошибка");
      result_ = 1;
      return false;
    }
    ++progress_;
    ShowProgress(c.text);
    ex.FetchErrors(nullptr, nullptr);

    switch (AttemptSegment(ex, c, index)) {
      case StepEnd::Next: return true;
      case StepEnd::Stop: return false;
      case StepEnd::Retry: break;
    }
    ex.FetchErrors(nullptr, nullptr);
    if (!c.firstTry) {
      Fail(c.text, "Повторная ошибка", MsgIcon::Error);
      return false;
    }
    // One retry per segment, from the page that failed.
    ex.ResetLine();
    c.text += ". Повторная попытка чтения";
    // Takes the count back to the last accepted page, matching c.dest and c.remaining, which move
    // only when a chunk is accepted.
    bytesRead_ = c.remembered;
    ShowProgress(c.text);
    c.firstTry = false;
  }
}

TPribMemReadTrd::StepEnd TPribMemReadTrd::AttemptSegment(CommandExchange& ex, SegmentCursor& c, size_t index) {
  const int code = c.seg.address < 0 ? ex.AskRecord(c.seg.address)
                                     : ex.SelectPage(static_cast<int>(c.seg.address / 256));
  result_ = 1;
  if (code != kResultOk) return CommandRefused(code, c);
  while (c.remaining > 0) {
    const StepEnd end = ReceiveChunk(ex, c, index);
    if (end != StepEnd::Next) return end;
  }
  return StepEnd::Next;
}

TPribMemReadTrd::StepEnd TPribMemReadTrd::CommandRefused(int code, const SegmentCursor& c) {
  // Silent on the first try, since the caller repeats the attempt; a message here would appear
  // even when the retry succeeds.
  if (c.firstTry) return StepEnd::Retry;
  Fail("Прибор не принимает управляющие данные\nКод ошибки - " + std::to_string(code), "Ошибка");
  return StepEnd::Stop;
}

TPribMemReadTrd::StepEnd TPribMemReadTrd::ReceiveChunk(CommandExchange& ex, SegmentCursor& c, size_t index) {
  result_ = 2;
  const bool paged = c.seg.address >= 0;
  if (paged) {
    ex.ResetLine();
    const int code = ex.AskNextPage();
    if (code != kResultOk) return CommandRefused(code, c);
  }
  if (StopRequested()) return StepEnd::Stop;
  const size_t chunk = std::min<size_t>(c.remaining, kPageSize);
  uint32_t errors = 0;
  if (!ex.FetchErrors(&errors, nullptr)) return StepEnd::Stop;
  // Line errors end the reading at once, whereas a short or corrupt chunk below is worth a retry.
  if (errors != 0) {
    Fail(LineErrorText(errors), "Ошибка");
    return StepEnd::Stop;
  }
  // A page always comes whole (256 bytes and their checksum), even when
  // the segment needs only its beginning; a record comes at its length.
  uint8_t page[kPageSize];
  const size_t expected = paged ? kPageSize : chunk;
  // The last page of a paged segment may be longer than the room left in the caller's buffer. For
  // a 300-byte segment the first 256 bytes go straight to c.dest, while the second page lands in
  // the local array and 44 bytes are copied. The checksum still covers all 256 bytes received.
  uint8_t* into = paged && chunk < kPageSize ? page : c.dest;
  size_t got = 0;
  while (got < expected) {
    long n = ex.ReceiveBytes(into + got, expected - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  uint8_t sum = 0;
  if (got < expected || ex.ReceiveBytes(&sum, 1) != 1) {
    c.text = "Ошибка при приёме данных с прибора";
    return StepEnd::Retry;
  }
  if (sum != Checksum8(into, expected)) {
    c.text = "Данные приняты с ошибкой";
    return StepEnd::Retry;
  }
  if (into != c.dest) std::copy(into, into + chunk, c.dest);

  // Accept the chunk.
  c.remaining -= chunk;
  c.seg.length -= chunk;
  bytesRead_ += chunk;
  c.dest += chunk;
  if (StopRequested()) return StepEnd::Stop;
  progress_ = ReadingProgress(bytesRead_.load(), totalBytes_, static_cast<int>(segments_.size()), static_cast<int>(index));
  ShowProgress(c.text);
  result_ = 0;
  // The record segments of a state reading are at most 256 bytes, so one chunk completes them and
  // no resume point is needed.
  if (paged) {
    c.seg.address += kPageSize;
    c.remembered = bytesRead_;
  }
  return StepEnd::Next;
}

}  // namespace qv
