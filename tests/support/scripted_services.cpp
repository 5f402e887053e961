/*
 * Answers messages, file dialogs and clock requests without a user or real waiting, and records
 * what was asked for the test to check. Scripted answers wait in queues and are taken from the
 * front; an empty queue falls back to a default. Virtual time moves only through Sleep and
 * Advance. The notifier, status sink and pacer lock their records, but the file dialogs do not, so
 * use those from one thread at a time.
 */
#include "support/scripted_services.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>

namespace qv::test {

namespace {
MsgAnswer FirstButton(MsgButtons b) {
  switch (b) {
    case MsgButtons::Ok:
    case MsgButtons::OkCancel:
      return MsgAnswer::Ok;
    case MsgButtons::YesNo:
    case MsgButtons::YesNoCancel:
      return MsgAnswer::Yes;
    case MsgButtons::RetryCancel:
      return MsgAnswer::Retry;
    case MsgButtons::AbortRetryIgnore:
      return MsgAnswer::Abort;
  }
  return MsgAnswer::Ok;
}
}  // namespace

MsgAnswer ScriptedNotifier::Message(const MessageRequest& request) {
  std::lock_guard<std::mutex> lock(mu_);
  // The request's own default button comes before the first button, and a scripted answer
  // overrides both. The script is not checked against the buttons offered.
  MsgAnswer a = request.defaultButton != MsgAnswer::None ? request.defaultButton : FirstButton(request.buttons);
  if (!answers_.empty()) {
    a = answers_.front();
    answers_.pop_front();
  }
  messages_.push_back({request, a});
  return a;
}

void ScriptedNotifier::Beep(BeepKind kind) {
  std::lock_guard<std::mutex> lock(mu_);
  beeps_.push_back(kind);
}

void ScriptedNotifier::PlaySystemSound(const std::string& alias) {
  std::lock_guard<std::mutex> lock(mu_);
  sounds_.push_back(alias);
}

std::vector<std::string> ScriptedNotifier::texts() const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<std::string> out;
  for (const auto& m : messages_) out.push_back(m.request.text);
  return out;
}

// Forgets what was recorded but keeps the scripted answers still waiting.
void ScriptedNotifier::Clear() {
  std::lock_guard<std::mutex> lock(mu_);
  messages_.clear();
  beeps_.clear();
  sounds_.clear();
}

FileDialogResult ScriptedFileDialogs::Take(const FileDialogRequest& request) {
  requests.push_back(request);
  // The cancelled result hands back the caller's filter index unchanged.
  if (script_.empty()) return {false, {}, request.filterIndex};
  FileDialogResult r = script_.front();
  script_.pop_front();
  return r;
}
FileDialogResult ScriptedFileDialogs::Open(const FileDialogRequest& request) { return Take(request); }
FileDialogResult ScriptedFileDialogs::Save(const FileDialogRequest& request) { return Take(request); }

void RecordingStatusSink::Status(int panel, const std::string& text) {
  std::lock_guard<std::mutex> lock(mu_);
  statuses_.emplace_back(panel, text);
}
void RecordingStatusSink::Caption(const std::string& text) {
  std::lock_guard<std::mutex> lock(mu_);
  captions_.push_back(text);
}
// Searches from the newest entry back; a panel never written gives an empty string.
std::string RecordingStatusSink::last(int panel) const {
  std::lock_guard<std::mutex> lock(mu_);
  for (auto it = statuses_.rbegin(); it != statuses_.rend(); ++it)
    if (it->first == panel) return it->second;
  return {};
}

void VirtualPacer::Sleep(int ms) {
  std::lock_guard<std::mutex> lock(mu_);
  sleeps_.push_back(ms);
  // Zero and negative waits are recorded but never turn the clock back.
  if (ms > 0) now_ += ms;
}
int64_t VirtualPacer::NowMs() {
  std::lock_guard<std::mutex> lock(mu_);
  return now_;
}
int64_t VirtualPacer::LocalTimeMs() {
  std::lock_guard<std::mutex> lock(mu_);
  return local0_ + now_;
}
void VirtualPacer::Pump() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    ++pumps_;
  }
  // Called after the lock is released, so the hook may itself use the pacer, for example Advance.
  if (onPump) onPump();
}
void VirtualPacer::Advance(int64_t ms) {
  std::lock_guard<std::mutex> lock(mu_);
  now_ += ms;
}

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    auto p = base / ("quorvel-test-" + std::to_string(rd()) + "-" + std::to_string(counter++));
    // False means the directory already exists, so another name is tried and no run shares a
    // directory. Other errors throw.
    if (std::filesystem::create_directory(p)) {
      path_ = p;
      break;
    }
  }
}
TempDir::~TempDir() {
  // With an error code remove_all reports a failed removal instead of throwing out of the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace qv::test
