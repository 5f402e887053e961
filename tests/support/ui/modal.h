#pragma once
// Answering modal dialogs in window tests: a polling timer started before the
// click finds the modal widget and acts on it.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>

namespace qv::test {

// Runs `act` on the next modal widget that appears (polling every 20 ms, for
// at most `timeoutMs`). Returns a flag that tells afterwards whether it ran.
inline std::shared_ptr<bool> OnNextModal(std::function<void(QWidget*)> act, int timeoutMs = 5000) {
  auto done = std::make_shared<bool>(false);
  auto timer = new QTimer(qApp);
  auto waited = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, act, done, waited, timeoutMs] {
    *waited += 20;
    QWidget* w = QApplication::activeModalWidget();
    if (w && w->isVisible()) {
      timer->stop();
      timer->deleteLater();
      *done = true;
      act(w);
    } else if (*waited > timeoutMs) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start(20);
  return done;
}

// Clicks the message box button with this role's standard button.
inline std::shared_ptr<bool> AnswerNextMessage(QMessageBox::StandardButton button, QString* text = nullptr,
                                               QString* title = nullptr) {
  return OnNextModal([button, text, title](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box) return;
    if (text) *text = box->text();
    if (title) *title = box->windowTitle();
    if (QAbstractButton* b = box->button(button)) b->click();
  });
}

}  // namespace qv::test
