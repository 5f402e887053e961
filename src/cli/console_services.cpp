/*
 * Prints messages and a progress line to a stream and answers file dialogs from a queue, so that
 * work runs without a user. Message ends an open progress line through ConsoleStatus::Finish
 * before printing its own. Status stores the operation and percentage separately, then Emit
 * decides whether the combined output has changed enough to write.
 */
#include "cli/console_services.h"


#ifdef _WIN32
#include <io.h>
#define QV_ISATTY(f) _isatty(_fileno(f))
#else
#include <unistd.h>
#define QV_ISATTY(f) isatty(fileno(f))
#endif

namespace qv::cli {

MsgAnswer ConsoleNotifier::BatchAnswer(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::Ok:
    case MsgButtons::OkCancel:
      return MsgAnswer::Ok;
    case MsgButtons::YesNo:
    case MsgButtons::YesNoCancel:
      return MsgAnswer::Yes;
    case MsgButtons::RetryCancel:
      return MsgAnswer::Cancel;
    case MsgButtons::AbortRetryIgnore:
      return MsgAnswer::Abort;
  }
  return MsgAnswer::Ok;
}

MsgAnswer ConsoleNotifier::Message(const MessageRequest& request) {
  // rfind at position 0 tests the start only, so "Ошибка чтения" counts as a failure, while "Сбой"
  // must be the whole caption.
  const bool failure = request.icon == MsgIcon::Error || request.icon == MsgIcon::Warning ||
                       request.caption.rfind("Ошибка", 0) == 0 || request.caption == "Сбой";
  std::string line = request.caption.empty() ? request.text : request.caption + ": " + request.text;
  // Finish locks the status object's own mutex; calling it before mu_ is taken keeps the two locks
  // from nesting.
  if (status_) status_->Finish();
  {
    std::lock_guard<std::mutex> lock(mu_);
    last_ = request.text;
    std::fprintf(out_, "%s\n", line.c_str());
    std::fflush(out_);
  }
  if (failure) failures_.fetch_add(1);
  count_.fetch_add(1);
  return BatchAnswer(request.buttons);
}

std::string ConsoleNotifier::LastText() const {
  std::lock_guard<std::mutex> lock(mu_);
  return last_;
}

ConsoleStatus::ConsoleStatus(std::FILE* out) : out_(out), tty_(QV_ISATTY(out) != 0) {}

ConsoleStatus::~ConsoleStatus() { Finish(); }

void ConsoleStatus::Status(int panel, const std::string& text) {
  std::lock_guard<std::mutex> lock(mu_);
  if (panel == 1) {
    if (text != operation_) {
      // A new operation drops the old percentage, which would otherwise appear beside the new
      // text; repeating the same text keeps it.
      operation_ = text;
      percent_.clear();
    }
  } else if (panel == 2) {
    percent_ = text;
  } else {
    return;
  }
  Emit();
}

// The caller must already hold mu_, which is not recursive.
void ConsoleStatus::Emit() {
  if (quiet_ || operation_.empty()) return;
  if (tty_) {
    std::string line = operation_;
    if (!percent_.empty()) line += "  " + percent_;
    if (line == lastLine_) return;
    // The erase sequence removes the tail of a longer previous line.
    std::fprintf(out_, "\r%s\033[K", line.c_str());
    open_ = true;
    lastLine_ = line;
  } else {
    // A log: one line per operation.
    if (operation_ == lastLine_) return;
    std::fprintf(out_, "%s\n", operation_.c_str());
    lastLine_ = operation_;
  }
  std::fflush(out_);
}

void ConsoleStatus::Finish() {
  std::lock_guard<std::mutex> lock(mu_);
  if (open_) {
    std::fprintf(out_, "\n");
    std::fflush(out_);
    open_ = false;
  }
  // Without this, an operation repeated after a message would match lastLine_ and not be printed
  // again.
  lastLine_.clear();
}

void PrintError(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

FileDialogResult BatchFileDialogs::Take(const FileDialogRequest& request) {
  FileDialogResult r;
  if (names_.empty()) return r;
  r.accepted = true;
  r.fileName = names_.front();
  r.filterIndex = request.filterIndex;
  names_.pop_front();
  return r;
}

}  // namespace qv::cli
