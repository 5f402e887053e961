/*
 * Carries the core's requests to Qt widgets, which may be touched on the window thread only. A
 * worker that asks for a message box is blocked until the answer comes, while status texts,
 * captions and beeps are queued and the worker goes on. QtPacer::Await fits these together: it
 * runs the work on a thread of its own and keeps handling events on the window thread, so that
 * both the blocking and the queued calls are served while the work runs.
 */
#include "common/ui/qt_services.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QThread>
#include <QWidget>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "common/ui/progress_bar_panel.h"
#include "common/ui/russian_texts.h"

namespace qv {

QString ToQt(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }
std::string FromQt(const QString& s) { return s.toUtf8().toStdString(); }

QString QtFilterFrom(const std::string& windowsFilter) {
  QStringList parts = ToQt(windowsFilter).split('|');
  QStringList filters;
  // Descriptions and patterns come in pairs; a last description without patterns is dropped, so
  // "A|*.a|B" gives just "A (*.a)".
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    filters << parts[i] + " (" + patterns + ")";
  }
  return filters.join(";;");
}

namespace {

bool OnWindowThread() { return QThread::currentThread() == qApp->thread(); }

// Runs f on the window thread and waits for it.
template <typename F>
auto OnWindowThreadWait(QObject* context, F f) -> decltype(f()) {
  // A blocking queued call to the caller's own thread would deadlock, so the window thread calls f
  // directly.
  if (OnWindowThread()) return f();
  decltype(f()) result{};
  // The lambda may write to the caller's local result because the caller stays blocked until it
  // has run. The result type needs a default value for this.
  QMetaObject::invokeMethod(context, [&] { result = f(); }, Qt::BlockingQueuedConnection);
  return result;
}

QMessageBox::StandardButton ToQt(MsgAnswer a) {
  switch (a) {
    case MsgAnswer::Ok: return QMessageBox::Ok;
    case MsgAnswer::Cancel: return QMessageBox::Cancel;
    case MsgAnswer::Yes: return QMessageBox::Yes;
    case MsgAnswer::No: return QMessageBox::No;
    case MsgAnswer::Retry: return QMessageBox::Retry;
    case MsgAnswer::Abort: return QMessageBox::Abort;
    case MsgAnswer::Ignore: return QMessageBox::Ignore;
    case MsgAnswer::None: break;
  }
  return QMessageBox::NoButton;
}

MsgAnswer FromQtButton(int b) {
  switch (b) {
    case QMessageBox::Ok: return MsgAnswer::Ok;
    case QMessageBox::Cancel: return MsgAnswer::Cancel;
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    case QMessageBox::Retry: return MsgAnswer::Retry;
    case QMessageBox::Abort: return MsgAnswer::Abort;
    case QMessageBox::Ignore: return MsgAnswer::Ignore;
    default: return MsgAnswer::None;
  }
}

}  // namespace

// The QObject parent stays null because moveToThread refuses an object that has one; the widget is
// held by a guarded pointer instead, which becomes null when the widget is destroyed.
QtNotifier::QtNotifier(QWidget* parent) : QObject(nullptr), parent_(parent) {
  // Lives on the window thread so that workers can hand messages over to it.
  moveToThread(qApp->thread());
}

MsgAnswer QtNotifier::Message(const MessageRequest& request) {
  return OnWindowThreadWait(this, [&] { return ShowHere(request); });
}

MsgAnswer QtNotifier::ShowHere(const MessageRequest& r) {
  QMessageBox box(parent_);
  box.setWindowTitle(ToQt(r.caption));
  box.setText(ToQt(r.text));
  switch (r.icon) {
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
  }
  QMessageBox::StandardButtons buttons;
  switch (r.buttons) {
    case MsgButtons::Ok: buttons = QMessageBox::Ok; break;
    case MsgButtons::OkCancel: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
    case MsgButtons::YesNo: buttons = QMessageBox::Yes | QMessageBox::No; break;
    case MsgButtons::YesNoCancel: buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case MsgButtons::RetryCancel: buttons = QMessageBox::Retry | QMessageBox::Cancel; break;
    case MsgButtons::AbortRetryIgnore: buttons = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore; break;
  }
  box.setStandardButtons(buttons);
  // Works on the buttons the box already has, so it must follow setStandardButtons; the same holds
  // for the default button below.
  SetRussianButtonTexts(box);
  if (r.defaultButton != MsgAnswer::None) box.setDefaultButton(ToQt(r.defaultButton));
  if (r.taskModal) {
    box.setWindowModality(Qt::ApplicationModal);
    box.raise();
    box.activateWindow();
  }
  int answer = box.exec();
  MsgAnswer a = FromQtButton(answer);
  if (a == MsgAnswer::None) {
    // Closed with the window's close box: the escape button's answer.
    a = r.buttons == MsgButtons::Ok ? MsgAnswer::Ok
        : r.buttons == MsgButtons::YesNo ? MsgAnswer::No
                                         : MsgAnswer::Cancel;
  }
  return a;
}

void QtNotifier::Beep(BeepKind) {
  // On the window thread this beeps at once; from a worker it is queued and not waited for.
  QMetaObject::invokeMethod(qApp, [] { QApplication::beep(); }, Qt::AutoConnection);
}

void QtNotifier::PlaySystemSound(const std::string&) { Beep(BeepKind::Default); }

FileDialogResult QtFileDialogs::Run(const FileDialogRequest& r, bool save) {
  QFileDialog dlg(parent_, ToQt(r.title), ToQt(r.initialDir), QtFilterFrom(r.filter));
  dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dlg.setFileMode(save ? QFileDialog::AnyFile
                       : (r.options & kFileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile));
  // Qt asks before overwriting unless told not to, so the option is set when the request lacks the
  // flag.
  if (!(r.options & kOverwritePrompt)) dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
  if (!r.defaultExt.empty()) dlg.setDefaultSuffix(ToQt(r.defaultExt));
  QStringList filters = dlg.nameFilters();
  // The request counts filters from 1: index 2 selects filters[1]. An index outside the list
  // leaves the dialog's own choice.
  if (r.filterIndex >= 1 && r.filterIndex <= filters.size()) dlg.selectNameFilter(filters[r.filterIndex - 1]);
  if (!r.fileName.empty()) dlg.selectFile(ToQt(r.fileName));
  FileDialogResult result;
  // A cancelled dialog hands back the filter index it was given.
  result.filterIndex = r.filterIndex;
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return result;
  result.accepted = true;
  result.fileName = FromQt(dlg.selectedFiles().first());
  int index = static_cast<int>(filters.indexOf(dlg.selectedNameFilter()));
  if (index >= 0) result.filterIndex = index + 1;
  return result;
}

FileDialogResult QtFileDialogs::Open(const FileDialogRequest& r) { return Run(r, false); }
FileDialogResult QtFileDialogs::Save(const FileDialogRequest& r) { return Run(r, true); }

QtStatusSink::QtStatusSink(QWidget* window, QList<QLabel*> panels) : window_(window) {
  for (QLabel* l : panels) panels_.append(l);
  moveToThread(qApp->thread());
}

void QtStatusSink::Status(int panel, const std::string& text) {
  QString t = ToQt(text);
  // The lambda keeps its own copy of the text, since a queued call runs after Status has returned.
  auto apply = [this, panel, t] {
    // A panel number outside the list or a destroyed label is skipped, yet the bars below still
    // follow the text.
    if (panel >= 0 && panel < panels_.size() && panels_[panel]) panels_[panel]->setText(t);
    if (panel == percentPanel_)
      for (const QPointer<ProgressBarPanel>& bar : bars_)
        if (bar) bar->FollowPercentText(t);
  };
  if (OnWindowThread())
    apply();
  else
    QMetaObject::invokeMethod(this, apply, Qt::QueuedConnection);
}

void QtStatusSink::FollowProgress(int percentPanel, ProgressBarPanel* bar) {
  // One number serves all bars: a later call with another panel switches the earlier bars to it
  // too.
  percentPanel_ = percentPanel;
  bars_.append(bar);
}

void QtStatusSink::Caption(const std::string& text) {
  QString t = ToQt(text);
  auto apply = [this, t] {
    if (window_) window_->setWindowTitle(t);
  };
  if (OnWindowThread())
    apply();
  else
    QMetaObject::invokeMethod(this, apply, Qt::QueuedConnection);
}

void QtPacer::Pump() {
  if (OnWindowThread()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void QtPacer::Await(const std::function<void()>& work) {
  // Off the window thread there are no window events to keep going, so the work runs in place and
  // its exceptions pass straight to the caller.
  if (!OnWindowThread()) {
    work();
    return;
  }
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      // An exception that left the thread function would end the program, so it is kept here and
      // thrown again on the window thread.
      failure = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(mu);
    done = true;
    cv.notify_all();
  });
  // The window's events are handled at least every 5 ms until the work ends
  // (a modal box the work asks for runs its own loop meanwhile).
  for (;;) {
    // Runs without holding the mutex, so the worker can report its end meanwhile. A worker blocked
    // in QtNotifier::Message gets its answer through this call; a plain join here would deadlock.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::unique_lock<std::mutex> lock(mu);
    if (cv.wait_for(lock, std::chrono::milliseconds(5), [&] { return done; })) break;
  }
  worker.join();
  // What the work handed over (status texts) lands before anything the
  // window thread shows next.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
  // Comes last so that the thread is joined and its status texts are delivered even when the work
  // failed.
  if (failure) std::rethrow_exception(failure);
}

}  // namespace qv
