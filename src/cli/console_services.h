#pragma once
// The user services of the command-line tool: messages and progress go to
// stderr, file dialogs answer with the names given on the command line, and
// questions get the answer that lets batch work go on.
#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>

#include "common/services.h"

namespace qv::cli {

// Messages to stderr as "caption: text" lines (UTF-8). Questions are answered
// with the first button, except that Retry/Cancel cancels and
// Abort/Retry/Ignore aborts, so no batch run waits on a retry loop.
// Safe to call from any thread.
class ConsoleNotifier : public Notifier {
 public:
  explicit ConsoleNotifier(std::FILE* out = stderr) : out_(out) {}
  MsgAnswer Message(const MessageRequest& request) override;
  void Beep(BeepKind kind) override {}
  void PlaySystemSound(const std::string& alias) override {}

  // Messages shown with an error or warning icon, or under an error caption.
  int Failures() const { return failures_.load(); }
  // Every message shown so far.
  int Count() const { return count_.load(); }
  // Text of the last message shown.
  std::string LastText() const;

  static MsgAnswer BatchAnswer(MsgButtons buttons);

  // A progress line on the same stream is ended before a message.
  void SetStatus(class ConsoleStatus* status) { status_ = status; }

 private:
  std::FILE* out_;
  class ConsoleStatus* status_ = nullptr;
  mutable std::mutex mu_;
  std::string last_;
  std::atomic<int> failures_{0};
  std::atomic<int> count_{0};
};

// Progress on stderr: the operation text of panel 1 and the percentage of
// panel 2. On a terminal one line is rewritten in place; otherwise one line
// is written for each new operation.
class ConsoleStatus : public StatusSink {
 public:
  explicit ConsoleStatus(std::FILE* out = stderr);
  ~ConsoleStatus() override;
  void Status(int panel, const std::string& text) override;
  // Ends a line rewritten in place.
  void Finish();
  void SetQuiet(bool quiet) { quiet_ = quiet; }

 private:
  void Emit();
  std::FILE* out_;
  bool tty_;
  bool quiet_ = false;
  std::mutex mu_;
  std::string operation_;
  std::string percent_;
  std::string lastLine_;
  bool open_ = false;
};

// File dialogs answered from a queue of names (the command line's file
// arguments). An empty queue cancels.
class BatchFileDialogs : public FileDialogs {
 public:
  void Next(const std::string& name) { names_.push_back(name); }
  FileDialogResult Open(const FileDialogRequest& request) override { return Take(request); }
  FileDialogResult Save(const FileDialogRequest& request) override { return Take(request); }

 private:
  FileDialogResult Take(const FileDialogRequest& request);
  std::deque<std::string> names_;
};

// Prints a failure of the tool itself (not one of the core's messages).
void PrintError(const std::string& text);

// All of them, ready to hand to the core.
struct ConsoleServices {
  ConsoleServices() { notifier.SetStatus(&status); }
  ConsoleServices(const ConsoleServices&) = delete;
  ConsoleServices& operator=(const ConsoleServices&) = delete;

  ConsoleNotifier notifier;
  ConsoleStatus status;
  BatchFileDialogs dialogs;
  RealPacer pacer;

  Services Bundle() { return Services{&notifier, &dialogs, &status, &pacer}; }
};

}  // namespace qv::cli
