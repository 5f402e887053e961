// The debugging dialog offscreen against the instrument simulator on its
// memory link: the channel test, the memory test and closing in the middle.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "common/binary.h"
#include "instrument/ui/debug_dlg.h"
#include "sim/instrument_sim.h"
#include "sim/instrument_sim_link.h"
#include "support/scripted_services.h"
#include "support/ui/widgets.h"

namespace qv {
namespace {

// Runs the debugging dialog offscreen against a simulated instrument and checks what it shows,
// asks and beeps. The fixture joins simulator, link and dialog, and its pacer hook handles Qt
// events whenever the code under test waits, so a long test run inside a button click still lets
// the dialog react. Tests work the widgets by object name, then read the memo and label, the
// notifier's log and the simulator's state. A simulator fault or a scripted answer has to be in
// place before the click that meets it.
QString U(const char* s) { return QString::fromUtf8(s); }

class DebugDialogGui : public ::testing::Test {
 protected:
  void Open(sim::SimOptions options = {}) {
    sim::InstrumentImage image = sim::SampleImage(5, 40);
    PutU16(&image.status[kStateBlockOffset + 24], 4660);  // the gauge's last value
    instrument = std::make_unique<sim::InstrumentSim>(image, options);
    link = std::make_shared<sim::InstrumentSimLink>(*instrument, s.pacer);
    ASSERT_TRUE(link->Open(PortEntry("SIM1", "")));
    link->SetReadTimeout(1000);
    context.link = link;
    // Waits take no time; handling events is what a pump does.
    s.pacer.onPump = [this] {
      QApplication::processEvents();
      // The test's own hook runs after the events, inside the dialog's running operation, which is
      // how a test can step in halfway.
      if (onPump) onPump();
    };
    dlg = std::make_unique<TDebugDlg>(context, s.services());
    dlg->SetPages(4094);
    dlg->show();
  }
  template <typename W>
  W* Find(const char* name) {
    return test::Child<W>(dlg.get(), name);
  }
  QString Memo() { return Find<QPlainTextEdit>("ResMe")->toPlainText(); }
  // The click returns when the memory test is over, so callers can read the memo and the messages
  // on the next line.
  void MemoryTest(const char* from, const char* to) {
    Find<QComboBox>("TestTypeCb")->setCurrentIndex(1);
    Find<QLineEdit>("PageFromEd")->setText(from);
    Find<QLineEdit>("PageToEd")->setText(to);
    Find<QPushButton>("StartStopBtn")->click();
  }

  test::ScriptedServices s;
  InstrumentContext context;
  std::unique_ptr<sim::InstrumentSim> instrument;
  std::shared_ptr<sim::InstrumentSimLink> link;
  std::unique_ptr<TDebugDlg> dlg;
  std::function<void()> onPump;
};

TEST_F(DebugDialogGui, ChannelTestShowsTheLastValuesOnceASecond) {
  Open();
  EXPECT_EQ(Find<QLineEdit>("PageFromEd")->text(), "0");
  EXPECT_EQ(Find<QLineEdit>("PageToEd")->text(), "4093");
  EXPECT_FALSE(Find<QWidget>("PagesPnl")->isVisible());
  QPushButton* button = Find<QPushButton>("StartStopBtn");
  button->click();
  EXPECT_EQ(button->text(), "Stop");
  // The channel test goes on from the event loop after the click, so the test has to wait for it.
  // 1234H is the 4660 that Open put into the state block.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Memo().contains("1234H"); }, 5000));
  EXPECT_EQ(Memo().split('\n').size(), 16);
  EXPECT_TRUE(Memo().startsWith(U("№0 1234H (манометр)\n№1 044CH (терм-р)")));
  EXPECT_EQ(Find<QLabel>("Resultlbl")->text(), U("Результаты последнего замера:"));
  ASSERT_TRUE(dlg->grab().save(QString::fromUtf8(QUORVEL_BINARY_DIR) + "/screenshot_debug_dialog.png"));

  Find<QCheckBox>("DecimalCb")->setChecked(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Memo().startsWith(U("№0 4660 (манометр)")); }, 5000));
  button->click();
  EXPECT_EQ(button->text(), "Start");

  // A silent instrument: the label tells, with a warning beep.
  sim::Fault silent(sim::FaultKind::Silence, kCmdReadState);
  silent.times = -1;
  instrument->AddFault(silent);
  button->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Find<QLabel>("Resultlbl")->text().startsWith(U("Ошибка связи")); },
                              5000));
  EXPECT_EQ(Find<QLabel>("Resultlbl")->text(), U("Ошибка связи с прибором: 1"));
  // Looks at the last beep alone, since the test repeats and may have beeped more than once by
  // now.
  EXPECT_EQ(s.notifier.beeps().back(), BeepKind::Exclamation);
}

TEST_F(DebugDialogGui, MemoryTestOfARangeListsTheFailingPages) {
  sim::SimOptions options;
  options.failingPages = {16};
  options.failingPagesSecondPass = {17};  // bit 16 + 1
  Open(options);
  Find<QComboBox>("TestTypeCb")->setCurrentIndex(1);
  EXPECT_TRUE(Find<QWidget>("PagesPnl")->isVisible());
  // Page 20 lies in the second block of 16, so that block is tested whole, up to page 31.
  MemoryTest("0", "20");
  ASSERT_EQ(s.notifier.messages().size(), 1u);
  EXPECT_EQ(s.notifier.messages()[0].request.caption, "Внимание");
  EXPECT_EQ(Memo(), U("с 0 по 15 - OK\nс 16 по 31 - Сбой:\n   на стр. 16 (0010)\n   на стр. 17 (0011)"));
  EXPECT_EQ(Find<QPushButton>("StartStopBtn")->text(), "Start");

  // Pages that are not numbers count 0 and are written back.
  MemoryTest("x", "10");
  EXPECT_EQ(Find<QLineEdit>("PageFromEd")->text(), "0");
  EXPECT_EQ(Memo(), U("с 0 по 15 - OK"));

  // No: nothing is tested.
  instrument->ClearLog();
  s.notifier.Answer(MsgAnswer::No);
  MemoryTest("0", "20");
  EXPECT_TRUE(instrument->Commands().empty());
}

TEST_F(DebugDialogGui, ClosingDuringTheMemoryTestEndsItWithoutAMessage) {
  Open();
  int ranges = 0;
  onPump = [&] {
    // The memo must hold three lines before the counter moves, and the counter then lets reject()
    // run just once although the pump keeps calling.
    if (Memo().count('\n') >= 2 && ++ranges == 1) dlg->reject();
  };
  MemoryTest("0", "4094");
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(s.notifier.messages().size(), 1u) << "the question alone";
  // Pages 0 to 4093 make 256 blocks of 16, so a memo this short proves that the run stopped early.
  EXPECT_LT(Memo().count('\n'), 5) << Memo().toStdString();
  EXPECT_EQ(Find<QPushButton>("StartStopBtn")->text(), "Start");
}

TEST_F(DebugDialogGui, PermanentAnalogSupply) {
  Open();
  QCheckBox* supply = Find<QCheckBox>("ConstCb");
  supply->click();
  EXPECT_TRUE(instrument->AnalogPower());
  EXPECT_EQ(Find<QLabel>("Resultlbl")->text(), U("Команда на включение подана"));
  supply->click();
  EXPECT_FALSE(instrument->AnalogPower());
  EXPECT_EQ(Find<QLabel>("Resultlbl")->text(), U("Команда на выключение подана"));
  EXPECT_EQ(s.notifier.beeps(), (std::vector<BeepKind>{BeepKind::Default, BeepKind::Default}));
}

}  // namespace
}  // namespace qv
