#pragma once
// Scripted user services for tests: every message and status text is
// recorded; answers and file names come from a script.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/services.h"

namespace qv::test {

class ScriptedNotifier : public Notifier {
 public:
  struct Shown {
    MessageRequest request;
    MsgAnswer answer;
  };
  // Answers are taken in order; when the script is empty the first button's
  // answer (Ok or Yes or Retry or Abort) is given.
  void Answer(MsgAnswer a) {
    std::lock_guard<std::mutex> lock(mu_);
    answers_.push_back(a);
  }
  MsgAnswer Message(const MessageRequest& request) override;
  void Beep(BeepKind kind) override;
  void PlaySystemSound(const std::string& alias) override;

  std::vector<Shown> messages() const {
    std::lock_guard<std::mutex> lock(mu_);
    return messages_;
  }
  std::vector<BeepKind> beeps() const {
    std::lock_guard<std::mutex> lock(mu_);
    return beeps_;
  }
  std::vector<std::string> sounds() const {
    std::lock_guard<std::mutex> lock(mu_);
    return sounds_;
  }
  // Texts of the messages shown so far.
  std::vector<std::string> texts() const;
  void Clear();

 private:
  mutable std::mutex mu_;
  std::deque<MsgAnswer> answers_;
  std::vector<Shown> messages_;
  std::vector<BeepKind> beeps_;
  std::vector<std::string> sounds_;
};

class ScriptedFileDialogs : public FileDialogs {
 public:
  // Each call takes the next scripted result; an empty script cancels.
  void Next(FileDialogResult r) { script_.push_back(std::move(r)); }
  void NextFile(const std::string& name, int filterIndex = 1) { Next({true, name, filterIndex}); }
  void NextCancel() { Next({false, {}, 1}); }
  FileDialogResult Open(const FileDialogRequest& request) override;
  FileDialogResult Save(const FileDialogRequest& request) override;

  std::vector<FileDialogRequest> requests;

 private:
  FileDialogResult Take(const FileDialogRequest& request);
  std::deque<FileDialogResult> script_;
};

class RecordingStatusSink : public StatusSink {
 public:
  void Status(int panel, const std::string& text) override;
  void Caption(const std::string& text) override;
  std::vector<std::pair<int, std::string>> statuses() const {
    std::lock_guard<std::mutex> lock(mu_);
    return statuses_;
  }
  std::vector<std::string> captions() const {
    std::lock_guard<std::mutex> lock(mu_);
    return captions_;
  }
  std::string last(int panel) const;

 private:
  mutable std::mutex mu_;
  std::vector<std::pair<int, std::string>> statuses_;
  std::vector<std::string> captions_;
};

// Virtual time: Sleep advances the clock at once. Pump counts its calls and
// runs an optional hook (a test may press a key there).
class VirtualPacer : public Pacer {
 public:
  explicit VirtualPacer(int64_t startLocalMs = 0) : local0_(startLocalMs) {}
  void Sleep(int ms) override;
  int64_t NowMs() override;
  int64_t LocalTimeMs() override;
  void Pump() override;
  void Advance(int64_t ms);
  int64_t pumps() const { return pumps_; }
  std::vector<int> sleeps() const {
    std::lock_guard<std::mutex> lock(mu_);
    return sleeps_;
  }
  std::function<void()> onPump;

 private:
  mutable std::mutex mu_;
  int64_t now_ = 0;
  int64_t local0_;
  int64_t pumps_ = 0;
  std::vector<int> sleeps_;
};

// All four, ready to hand to the core.
struct ScriptedServices {
  ScriptedNotifier notifier;
  ScriptedFileDialogs dialogs;
  RecordingStatusSink status;
  VirtualPacer pacer;
  Services services() { return Services{&notifier, &dialogs, &status, &pacer}; }
};

// A fresh temporary directory, removed with its contents at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace qv::test
