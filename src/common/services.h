#pragma once
// The user services through which the core talks to a person: message boxes
// and beeps (Notifier), file dialogs (FileDialogs), status bar and caption
// (StatusSink), and time and waiting (Pacer). The windows implement them on Qt,
// the command-line tool on the console, tests with scripted versions.
#include <cstdint>
#include <functional>
#include <string>

namespace qv {

enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class MsgAnswer { None, Ok, Cancel, Yes, No, Retry, Abort, Ignore };

// Sounds: the message-beep kinds of the workstation and the system sound
// aliases that the recorder plays.
enum class BeepKind {
  Simple,       // the plain beep (MessageBeep(-1))
  Default,      // MB_OK
  Error,        // MB_ICONHAND
  Question,     // MB_ICONQUESTION
  Exclamation,  // MB_ICONEXCLAMATION
  Asterisk,     // MB_ICONASTERISK
};

struct MessageRequest {
  std::string caption;
  std::string text;
  MsgIcon icon = MsgIcon::None;
  MsgButtons buttons = MsgButtons::Ok;
  MsgAnswer defaultButton = MsgAnswer::None;  // None: the first button
  bool taskModal = false;                     // task-modal, brought to the foreground
};

class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual MsgAnswer Message(const MessageRequest& request) = 0;
  virtual void Beep(BeepKind kind) = 0;
  // A system sound by alias ("SystemExclamation", "SystemAsterisk", ...).
  virtual void PlaySystemSound(const std::string& alias) { Beep(BeepKind::Default); }

  // Shorthand for the common case.
  MsgAnswer Show(const std::string& caption, const std::string& text, MsgIcon icon = MsgIcon::None,
                 MsgButtons buttons = MsgButtons::Ok) {
    MessageRequest r;
    r.caption = caption;
    r.text = text;
    r.icon = icon;
    r.buttons = buttons;
    return Message(r);
  }
};

// Options of the file dialogs (the common-dialog flags the windows ask for).
enum FileDialogOption : unsigned {
  kHideReadOnly = 1u << 0,
  kNoChangeDir = 1u << 1,
  kPathMustExist = 1u << 2,
  kFileMustExist = 1u << 3,
  kOverwritePrompt = 1u << 4,
  kEnableSizing = 1u << 5,
};

struct FileDialogRequest {
  std::string title;
  // "Description|*.ext|Description|*.ext2" pairs, as the windows describe them.
  std::string filter;
  int filterIndex = 1;  // 1-based
  std::string defaultExt;  // without the dot
  std::string initialDir;
  std::string fileName;
  unsigned options = 0;
};

struct FileDialogResult {
  bool accepted = false;
  std::string fileName;
  int filterIndex = 1;
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  virtual FileDialogResult Open(const FileDialogRequest& request) = 0;
  virtual FileDialogResult Save(const FileDialogRequest& request) = 0;
};

class StatusSink {
 public:
  virtual ~StatusSink() = default;
  // Text of status-bar panel `panel` (0-based).
  virtual void Status(int panel, const std::string& text) = 0;
  // Window caption; not every sink has one.
  virtual void Caption(const std::string& text) {}
};

// Time and waiting. Protocol pauses, polling and time stamps go through a
// Pacer so the same code runs in real time against a device and in virtual
// time in tests. Implementations are safe to call from any thread.
class Pacer {
 public:
  virtual ~Pacer() = default;
  virtual void Sleep(int ms) = 0;
  // Monotonic milliseconds.
  virtual int64_t NowMs() = 0;
  // Local wall clock in milliseconds since 1601-01-01 (no time zone).
  virtual int64_t LocalTimeMs() = 0;
  // Lets the user interface handle pending events during long work.
  virtual void Pump() {}
  // Runs blocking work (a link set-up, an instrument exchange) to its end.
  // A window's pacer runs it on a worker thread and handles window events
  // meanwhile, so the window keeps answering; work must then reach the
  // window only through thread-safe services. Exceptions come back here.
  virtual void Await(const std::function<void()>& work) { work(); }
};

// Real time: std::this_thread::sleep_for and the steady and system clocks.
class RealPacer : public Pacer {
 public:
  void Sleep(int ms) override;
  int64_t NowMs() override;
  int64_t LocalTimeMs() override;
};

// Everything an action may need, passed as one bundle; none of them owned.
struct Services {
  Notifier* notifier = nullptr;
  FileDialogs* dialogs = nullptr;
  StatusSink* status = nullptr;
  Pacer* pacer = nullptr;
};

}  // namespace qv
