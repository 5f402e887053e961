// The instruction editor offscreen: the controls its show rules leave, the
// panels a mode choice shows, and its OK through the controls for the edge
// cases of its rules.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <functional>

#include "common/ui/qt_services.h"
#include "instrument/record_fixtures.h"
#include "instrument/ui/setup_ins_dlg.h"
#include "support/scripted_services.h"
#include "support/ui/widgets.h"

namespace qv {
namespace {

// Drives the instruction editor offscreen for instruments with different channels, versions and
// memory modes. Each Open builds a new dialog, prepares it with a start record and an instrument
// id, and shows it; the tests then set controls by object name and press OK. The outcome is read
// from widget visibility, from the messages the shared notifier collected and from the record the
// dialog holds after closing. Because the notifier outlives the dialogs, it has to be cleared
// between cases that count messages.
QString U(const char* s) { return QString::fromUtf8(s); }

using test::ThirdModelTool;

class InstructionEditorGui : public ::testing::Test {
 public:
  void Open(const InstrumentId& id, const InstructionRecord& start = InstructionRecord{}) {
    // Assigning the new dialog destroys the previous one, so widget pointers taken before a second
    // Open are dangling afterwards.
    dlg = std::make_unique<TSetupInsDlg>(notifier);
    dlg->Prepare(start, id, " №1");
    dlg->show();
  }
  template <typename W>
  W* Find(const char* name) {
    return test::Child<W>(dlg.get(), name);
  }
  // isVisible() is also false for a widget on a tab page that is not in front, so bring its page
  // forward with Page before expecting true.
  bool Shown(const char* name) { return Find<QWidget>(name)->isVisible(); }
  void Page(const char* name) {
    auto* tabs = Find<QTabWidget>("PageControl1");
    tabs->setCurrentWidget(Find<QWidget>(name));
  }
  // Clicks the radio button of an item text in a group.
  void Mode(const char* group, const char* item) {
    // Matches the button's "item" property, not its caption, so the text passed must equal that
    // property exactly.
    for (QRadioButton* b : Find<QGroupBox>(group)->findChildren<QRadioButton*>())
      if (b->property("item").toString() == U(item)) {
        b->click();
        return;
      }
    // This failure does not stop the test: the steps after it run with the old mode still chosen.
    ADD_FAILURE() << "no item " << item;
  }
  void Type(const char* edit, const char* text) { Find<QLineEdit>(edit)->setText(U(text)); }
  void Ok() { Find<QPushButton>("OKBtn")->click(); }

  test::ScriptedNotifier notifier;
  std::unique_ptr<TSetupInsDlg> dlg;
};

TEST_F(InstructionEditorGui, ShowRulesLeaveWhatTheInstrumentCarries) {
  struct Case {
    const char* what;
    InstrumentId id;
    std::vector<const char*> shown, hidden;
  };
  // The second argument is the channel mask. Bit 0 carries the gauge and bit 1 the thermometer, so
  // 0x0003 has both and 0x0002 has the thermometer alone. 0x1001 adds the noise meter to the
  // gauge, and 0xE01D has the gauge and the extra channels but no thermometer.
  const Case cases[] = {
      {"gauge and thermometer", ThirdModelTool(3, 0x0003), {"ManCb", "ManICb", "TermCb", "StdChPnl", "WorkVarRg"},
       {"NoisePnl", "RistCb", "GKCb", "GKLMRashodlbl", "WellHeadModeRg"}},
      {"no gauge above version 3", ThirdModelTool(4, 0x0002), {"TermCb", "WorkVarRgItem2", "WorkVarRgItem5"},
       {"ManCb", "ManICb", "WorkVarRgItem0", "WorkVarRgItem4"}},
      {"noise meter", ThirdModelTool(5, 0x1001), {"NoisePnl", "NoiseICb"}, {"StdChPnl", "TermCb"}},
      {"every extra channel", ThirdModelTool(5, 0xE01D), {"RistCb", "RistIEd", "VlagCb", "StiCb", "GKCb", "LMCb", "RashodCb",
                                                "GKLMRashodlbl"}, {"NoisePnl"}},
      {"ring memory", ThirdModelTool(6, 0x0003, kMemoryRing), {"WellHeadModeRg", "ManICb"},
       {"WorkVarRg", "PorogPnl", "TimePnl"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(c.id);
    for (const char* name : c.shown) EXPECT_TRUE(Shown(name)) << name;
    for (const char* name : c.hidden) EXPECT_FALSE(Shown(name)) << name;
    auto* tabs = Find<QTabWidget>("PageControl1");
    // Ring memory has no waiting stage to set, so its tab must be hidden; the other modes keep it.
    EXPECT_EQ(tabs->isTabVisible(tabs->indexOf(Find<QWidget>("WaitTs"))), c.id.memoryMode != kMemoryRing);
    EXPECT_EQ(Find<QLabel>("ModeNamelbl")->text(), U(" Измерение "));
  }
  // An empty instruction: until memory is full, the gauge at 6 s.
  Open(ThirdModelTool(3, 0x0003));
  EXPECT_TRUE(Find<QRadioButton>("WorkVarRgItem5")->isChecked());
  EXPECT_EQ(Find<QComboBox>("ManICb")->currentText(), "6");
  EXPECT_FALSE(Shown("PorogPnl") || Shown("TimePnl"));
  EXPECT_EQ(dlg->windowTitle(), U("Настройка инструкции №1"));
  // The gauge check box stays grayed.
  Find<QCheckBox>("ManCb")->click();
  // A click would normally move the box to another state; staying partially checked shows that the
  // user cannot switch the gauge off.
  EXPECT_EQ(Find<QCheckBox>("ManCb")->checkState(), Qt::PartiallyChecked);
  // A fast gauge offers its fractions.
  Open(ThirdModelTool(5, 0x0001, kMemoryFastGauge, 1));
  EXPECT_EQ(Find<QComboBox>("ManICb")->count(), 3);
  EXPECT_EQ(Find<QComboBox>("ManICb")->itemText(2), "1/4");
}

TEST_F(InstructionEditorGui, AModeChoiceShowsItsPanels) {
  Open(ThirdModelTool(3, 0x0003));
  // Picking a threshold mode also fills in a starting value and the unit: 50 °C here, 5 MPa for
  // the pressure threshold on the waiting page.
  Mode("WorkVarRg", "до нижнего порога темп-ры");
  EXPECT_TRUE(Shown("PorogPnl"));
  EXPECT_FALSE(Shown("TimePnl"));
  EXPECT_EQ(Find<QLabel>("Unitlbl")->text(), U("°C"));
  EXPECT_EQ(Find<QLineEdit>("PorogEd")->text(), "50");
  Mode("WorkVarRg", "в течение заданного времени");
  // The threshold and time panels exclude each other, so the change of mode has to hide the one
  // shown before.
  EXPECT_FALSE(Shown("PorogPnl"));
  EXPECT_TRUE(Shown("TimePnl"));
  EXPECT_EQ(Find<QComboBox>("TimeUnitCb")->currentText(), U("мин."));

  Page("WaitTs");
  EXPECT_EQ(Find<QLabel>("ModeNamelbl")->text(), U(" Ожидание "));
  Mode("WaitVarRg", "верхнего порога давления");
  EXPECT_TRUE(Shown("WaitPorogPnl") && Shown("CPIntPnl"));
  EXPECT_FALSE(Shown("VOPnl"));
  EXPECT_EQ(Find<QLabel>("WaitPorogUnitlbl")->text(), U("МПа"));
  EXPECT_EQ(Find<QLineEdit>("WaitPorogEd")->text(), "5");
  Mode("WaitVarRg", "в течение заданного времени");
  EXPECT_TRUE(Shown("VOPnl"));
  EXPECT_FALSE(Shown("WaitPorogPnl"));
}

TEST_F(InstructionEditorGui, OkThroughTheControls) {
  // One round through the editor: enter works the controls, message is the exact text OK must
  // raise, and check looks at the record, but only if the editor accepted it.
  struct Case {
    const char* what;
    InstrumentId id;
    std::function<void(InstructionEditorGui&)> enter;
    std::string message;  // empty: accepted without a message
    std::function<void(const InstructionRecord&)> check;
  };
  const InstrumentId plain = ThirdModelTool(3, 0x0003);
  // Days are typed as text, as a user would, so the one-year limit is tested from the edit field
  // onwards. 366 days are 31622400 s; in periods of 2048 s that is 15440.6, stored as 15440.
  auto wait = [](const char* days) {
    return [days](InstructionEditorGui& t) {
      t.Page("WaitTs");
      t.Mode("WaitVarRg", "в течение заданного времени");
      t.Type("VODayEd", days);
    };
  };
  // The unit is an index into the combo box: 2 is hours and 3 is days. The inner lambda captures
  // by value because it runs long after this call has returned.
  auto timed = [](const char* gauge, const char* number, int unit, bool term = false) {
    return [=](InstructionEditorGui& t) {
      t.Mode("WorkVarRg", "в течение заданного времени");
      t.Find<QComboBox>("ManICb")->setCurrentText(gauge);
      t.Type("NumPEd", number);
      t.Find<QComboBox>("TimeUnitCb")->setCurrentIndex(unit);
      if (term) t.Find<QCheckBox>("TermCb")->setChecked(true);
    };
  };
  // Leaves the mode at its default, until memory is full. A negative noise index leaves the noise
  // meter unchecked; index 0 is 1/4 s and index 2 is 1 s.
  auto full = [](const char* gauge, int noise = -1) {
    return [=](InstructionEditorGui& t) {
      // setCurrentText picks a listed entry, or in an editable box simply writes the text, so a
      // case can enter an interval the list does not offer.
      t.Find<QComboBox>("ManICb")->setCurrentText(gauge);
      if (noise >= 0) {
        t.Find<QCheckBox>("NoiseCb")->setChecked(true);
        t.Find<QComboBox>("NoiseICb")->setCurrentIndex(noise);
      }
    };
  };
  // For a timed instruction, value times period is the duration in seconds: 2 hours at 1 s give
  // 7200 periods of 1.
  auto value = [](int32_t v, uint16_t period) {
    return [=](const InstructionRecord& r) {
      EXPECT_EQ(r.value, v);
      EXPECT_EQ(r.period, period);
    };
  };
  const auto none = [](const InstructionRecord&) {};
  const std::string refused = "Измерения с таким интервалом не могут выполняться в этом приборе";
  // Unlike the refusal above, this text only informs: OK still closes the editor and the record is
  // kept.
  const std::string notice =
      "При регистрации с таким интервалом точность измерения в канале Манометра уменьшается более, чем в 100 раз";
  // One day at 1 s is 86400 points and five days are 432000; divided by 65535 and rounded up,
  // these give the factors 2 and 7 in the messages. Without a gauge the period is stretched
  // instead of refused: 300 days become 7200 points of 3600 s, and 2 days become 576 points of 300
  // s. Until memory is full, value is 0xFFFF, and a fraction of a second is coded in the period.
  const Case cases[] = {
      {"a wait of 367 days", plain, wait("367"), "Период ожидания не должен превышать 1 года", none},
      {"a wait of 366 days", plain, wait("366"), "", value(15440, 2048)},
      {"2 hours at 1 s", plain, timed("1", "2", 2), "", value(7200, 1)},
      {"1 day at 1 s", plain, timed("1", "1", 3),
       "Чтобы прибор мог измерять в течение заданного времени, надо увеличить интервал регистрации канала "
       "манометра в 2 раза",
       none},
      {"5 days at 1 s", plain, timed("1", "5", 3),
       "Чтобы прибор мог измерять в течение заданного времени, надо увеличить интервал регистрации канала "
       "манометра в 7 раз",
       none},
      {"no gauge, version 4: 300 days at 10 s in hourly points", ThirdModelTool(4, 0x0002), timed("10", "300", 3, true), "",
       value(7200, 3600)},
      {"no gauge, version 4: 2 days at 10 s count 300 s", ThirdModelTool(4, 0x0002), timed("10", "2", 3, true), "",
       value(576, 300)},
      {"ext43 1: 1/4 s", ThirdModelTool(5, 0x0001, kMemoryFastGauge, 1), full("1/4"), notice, value(0xFFFF, 0xFF01)},
      {"ext43 1: 1/8 s", ThirdModelTool(5, 0x0001, kMemoryFastGauge, 1), full("1/8"), refused, none},
      {"ext43 2: 1/8 s", ThirdModelTool(5, 0x0001, kMemoryFastGauge, 2), full("1/8"), notice, value(0xFFFF, 0xFF02)},
      {"noise at 1 s, gauge at 1/2 s", ThirdModelTool(5, 0x1001, kMemoryFastGauge, 1), full("1/2", 2),
       "Интервал измерения по каналу Шумомера не может быть больше интервала измерения по каналу Манометра", none},
      {"noise at 1/4 s, gauge at 1/2 s (no notice above 499 ms)", ThirdModelTool(5, 0x1001, kMemoryFastGauge, 1),
       full("1/2", 0), "",
       [](const InstructionRecord& r) { EXPECT_EQ(r.param13, 0xFD); }},
      {"a threshold that is not a number", plain,
       [](InstructionEditorGui& t) {
         t.Mode("WorkVarRg", "до верхнего порога давления");
         t.Type("PorogEd", "x");
       },
       "Неправильно задано значение порога!", none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    notifier.Clear();
    Open(c.id);
    c.enter(*this);
    Ok();
    const auto shown = notifier.messages();
    if (c.message.empty()) {
      // The streamed text is evaluated only when the expectation fails, so front() is not called
      // on an empty list.
      EXPECT_TRUE(shown.empty()) << shown.front().request.text;
    } else {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].request.text, c.message);
    }
    // A message alone does not mean refusal, so the notice has to be told apart from the other
    // texts here.
    const bool accepted = c.message.empty() || c.message == notice;
    EXPECT_EQ(dlg->isVisible(), !accepted) << "a refusal keeps the editor open";
    // The closed dialog object still exists in the fixture, so its record can be read after OK.
    if (accepted) c.check(dlg->record());
  }
}

TEST_F(InstructionEditorGui, SecondModelQuestionReloadsTheControls) {
  SecondModelId id;
  id.complex = true;
  dlg = std::make_unique<TSetupInsDlg>(notifier);
  dlg->Prepare(SecondModelInstruction{}, id, "");
  dlg->show();
  EXPECT_EQ(Find<QLabel>("ModeNamelbl")->text(), U(" Ожидание "));
  EXPECT_FALSE(Shown("RistCb") || Shown("StiIEd") || Shown("NoisePnl"));
  Page("DoTs");
  Mode("WorkVarRg", "до заполнения памяти");
  Find<QComboBox>("ManICb")->setCurrentText("300");
  Find<QCheckBox>("RashodCb")->setChecked(true);
  // The answer must be queued before OK, because the question is asked and answered inside that
  // click.
  notifier.Answer(MsgAnswer::Yes);
  Ok();
  ASSERT_EQ(notifier.messages().size(), 1u);
  EXPECT_EQ(notifier.messages()[0].request.buttons, MsgButtons::YesNo);
  // Yes does not accept at once: the dialog limits 300 to 255, loads that into the controls and
  // waits for a second OK, so the user sees the changed value.
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(Find<QComboBox>("ManICb")->currentText(), "255") << "reloaded from the limited instruction";
  Ok();
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(dlg->secondRecord().m, 255);
}

TEST_F(InstructionEditorGui, ScreenshotsOfBothPages) {
  InstructionRecord r;
  r.flags = 0x01;
  r.channelSet = 0x601F;
  // 720 periods of 10 s are 7200 s, so the picture shows a measurement of 2 hours.
  r.value = 720;
  r.period = 10;
  r.params = {5, 30, 10, 20, 0, 0};
  Open(ThirdModelTool(5, 0x601F), r);
  // Lets pending layout and paint events run before the grab. The test checks only that the image
  // can be saved, not what it looks like.
  QApplication::processEvents();
  const QString dir = QString::fromUtf8(QUORVEL_BINARY_DIR);
  ASSERT_TRUE(dlg->grab().save(dir + "/screenshot_instruction_editor_measure.png"));
  Page("WaitTs");
  Mode("WaitVarRg", "нижнего порога температуры");
  QApplication::processEvents();
  ASSERT_TRUE(dlg->grab().save(dir + "/screenshot_instruction_editor_wait.png"));
  // A wellhead gauge: one page, the ring memory's text in place of the modes.
  Open(ThirdModelTool(6, 0x0003, kMemoryRing));
  QApplication::processEvents();
  ASSERT_TRUE(dlg->grab().save(dir + "/screenshot_instruction_editor_ring.png"));
}

}  // namespace
}  // namespace qv
