/*
 * Drives the Qt side of the services: file dialog filters, message boxes, status panels and the
 * window caption. Calls are made from the window thread and from workers, and the two kinds
 * differ: Show makes its caller wait for the answer, while Status from a worker only takes effect
 * once the window thread handles events.
 */
#include "common/ui/qt_services.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMainWindow>
#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <thread>

#include "support/ui/modal.h"

namespace qv {
namespace {

TEST(QtServicesGui, FilterConversion) {
  EXPECT_EQ(QtFilterFrom("Файлы данных КВЕР-Б3|*.b3d|Все файлы|*.*"),
            QString::fromUtf8("Файлы данных КВЕР-Б3 (*.b3d);;Все файлы (*.*)"));
  // Several patterns of one entry are separated by semicolons in the input and by blanks in Qt's
  // form.
  EXPECT_EQ(QtFilterFrom("Таблицы|*.tbl;*.txt"), QString::fromUtf8("Таблицы (*.tbl *.txt)"));
}

TEST(QtServicesGui, MessageBoxShowsCaptionTextAndReturnsTheClickedButton) {
  QtNotifier notifier;
  QString text, title;
  // Must be set up before Show, which does not return until the box has been answered.
  auto answered = test::AnswerNextMessage(QMessageBox::No, &text, &title);
  MsgAnswer a = notifier.Show("Внимание", "Прервать обращение к прибору", MsgIcon::Question, MsgButtons::YesNo);
  EXPECT_TRUE(*answered);
  EXPECT_EQ(a, MsgAnswer::No);
  EXPECT_EQ(title, QString::fromUtf8("Внимание"));
  EXPECT_EQ(text, QString::fromUtf8("Прервать обращение к прибору"));
}

TEST(QtServicesGui, MessageFromAWorkerThreadIsShownOnTheWindowThread) {
  QtNotifier notifier;
  auto answered = test::AnswerNextMessage(QMessageBox::Ok);
  MsgAnswer a = MsgAnswer::None;
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    a = notifier.Show("Ошибка", "Прибор не отвечает", MsgIcon::Warning);
    finished = true;
  });
  // The worker is held in Show until this thread has shown the box, so events must run before
  // join; joining at once would hang. The 10 s limit turns a lost message into a failure.
  QElapsedTimer clock;
  clock.start();
  while (!finished && clock.elapsed() < 10000) QTest::qWait(10);
  ASSERT_TRUE(finished);
  worker.join();
  EXPECT_TRUE(*answered);
  EXPECT_EQ(a, MsgAnswer::Ok);
}

TEST(QtServicesGui, StatusPanelsAndCaption) {
  QMainWindow w;
  auto* p0 = new QLabel(&w);
  auto* p1 = new QLabel(&w);
  QtStatusSink sink(&w, {p0, p1});
  sink.Status(1, "Чтение памяти");
  sink.Caption("run.b3d — Кворвел для Windows");
  EXPECT_EQ(p1->text(), QString::fromUtf8("Чтение памяти"));
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("run.b3d — Кворвел для Windows"));
  sink.Status(5, "ignored");  // no such panel: nothing happens
  std::thread([&] { sink.Status(0, "Операция:"); }).join();
  // Delivers the text the worker queued; until then p0 is unchanged.
  QCoreApplication::processEvents();
  EXPECT_EQ(p0->text(), QString::fromUtf8("Операция:"));
}

}  // namespace
}  // namespace qv
