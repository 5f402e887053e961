#pragma once
// The user services on Qt: message boxes and beeps, file dialogs, the status
// bar and caption of a main window, and a pacer that keeps the windows alive
// while the core waits. Calls from a worker thread are carried over to the
// window thread and wait for the answer there.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QLabel>
#include <QWidget>

#include "common/services.h"

class QStatusBar;

namespace qv {

class ProgressBarPanel;

QString ToQt(const std::string& utf8);
std::string FromQt(const QString& s);

// "Desc|*.a|Desc2|*.b;*.c" → "Desc (*.a);;Desc2 (*.b *.c)"
QString QtFilterFrom(const std::string& windowsFilter);

class QtNotifier : public QObject, public Notifier {
  Q_OBJECT
 public:
  explicit QtNotifier(QWidget* parent = nullptr);
  MsgAnswer Message(const MessageRequest& request) override;
  void Beep(BeepKind kind) override;
  void PlaySystemSound(const std::string& alias) override;

 private:
  MsgAnswer ShowHere(const MessageRequest& request);
  QPointer<QWidget> parent_;
};

class QtFileDialogs : public FileDialogs {
 public:
  explicit QtFileDialogs(QWidget* parent = nullptr) : parent_(parent) {}
  FileDialogResult Open(const FileDialogRequest& request) override;
  FileDialogResult Save(const FileDialogRequest& request) override;

 private:
  FileDialogResult Run(const FileDialogRequest& request, bool save);
  QPointer<QWidget> parent_;
};

// Panels are QLabels in a status bar; the caption is the window title.
class QtStatusSink : public QObject, public StatusSink {
  Q_OBJECT
 public:
  QtStatusSink(QWidget* window, QList<QLabel*> panels);
  void Status(int panel, const std::string& text) override;
  void Caption(const std::string& text) override;
  // The bar follows what panel `percentPanel` is given (one panel; every
  // bar added follows it, say the main window's and another window's).
  void FollowProgress(int percentPanel, ProgressBarPanel* bar);

 private:
  QPointer<QWidget> window_;
  QList<QPointer<QLabel>> panels_;
  int percentPanel_ = -1;
  QList<QPointer<ProgressBarPanel>> bars_;
};

// Real time; Pump handles pending window events (on the window thread
// only); Await runs its work on a worker thread while the window thread
// handles events in slices of a few milliseconds.
class QtPacer : public RealPacer {
 public:
  void Pump() override;
  void Await(const std::function<void()>& work) override;
};

}  // namespace qv
