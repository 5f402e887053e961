/*
 * Drives the parameters, graph look and reading dialogs through their real widgets and checks what
 * ends up in the parameter structures. Most tests arm a callback, open the dialog modally, fill
 * fields by object name inside the callback and press OK; the stored values are compared once
 * exec() has returned. A scripted notifier collects the messages, so a test can check their text,
 * caption and icon. The parameters object outlives each run of a dialog, so a second run in the
 * same test shows what the first one stored.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimeEdit>

#include "common/filetime.h"
#include "graph/ui/gr_prop_dlg.h"
#include "instrument/ui/read_dialogs.h"
#include "settings/ui/params_dlg.h"
#include "support/scripted_services.h"
#include "support/ui/modal.h"

namespace qv {
namespace {

QString Q(const char* s) { return QString::fromUtf8(s); }

// A wrong name is reported with the name itself, but the null pointer is still returned. Callers
// use the result at once, so an unknown name stops the test run there and the reported name tells
// which widget was meant.
template <class T>
T* Child(QWidget* w, const char* name) {
  T* c = w->findChild<T*>(name);
  EXPECT_NE(c, nullptr) << name;
  return c;
}

void Click(QWidget* w, const char* name) { Child<QPushButton>(w, name)->click(); }

// Runs a dialog; `act` fills it while it is shown.
template <class Dialog>
int RunWith(Dialog& dlg, std::function<void(QWidget*)> act) {
  // The callback has to be armed before exec(), because exec() does not return until the dialog
  // closes. The flag behind `ran` catches a dialog that never came up, in which case none of the
  // checks inside the callback would have run.
  auto ran = test::OnNextModal(std::move(act));
  int r = dlg.exec();
  EXPECT_TRUE(*ran);
  return r;
}

// Each case types text into the channel page and compares it with the stored value. Averaging
// "250" is cut to 100, while "0" and "x" both give 1; digits "9" are cut to 5 and "x" gives 3; a
// multiplier may use a comma or a point, and "0" becomes 1.0; track "4" becomes -1.
TEST(ParametersDialogGui, ReadingRulesOnTheChannelPage) {
  CXQVLparams params;
  InstrumentContext context;
  test::ScriptedNotifier notifier;
  TParamsDlg dlg(params, context, notifier);
  struct Case {
    const char* averaging;
    const char* digits;
    const char* multiplier;
    const char* track;
    int32_t averagingStored, digitsStored;
    double multiplierStored;
    int32_t trackStored;
  } cases[] = {{"250", "9", "2,5", "4", 100, 5, 2.5, -1},
               {"0", "x", "0", "2", 1, 3, 1.0, 2},
               {"x", "2", "0.125", "3", 1, 2, 0.125, 3}};
  // One dialog object serves all the cases, so the page check inside also proves that each new run
  // starts on the same page again.
  for (const Case& c : cases) {
    RunWith(dlg, [&](QWidget* w) {
      EXPECT_EQ(Child<QTabWidget>(w, "Pages")->currentIndex(), 2);  // the connection page first
      Child<QComboBox>(w, "PribComPortCb")->setProperty("tag", 0);    // keep the port as it is
      Child<QLineEdit>(w, "KaveEd")->setText(c.averaging);
      Child<QLineEdit>(w, "DigitsEd")->setText(c.digits);
      Child<QLineEdit>(w, "ScalerEd")->setText(Q(c.multiplier));
      Child<QLineEdit>(w, "TrackNumberEd")->setText(c.track);
      Child<QLineEdit>(w, "NameEd")->setText(Q("Давление"));
      Click(w, "OKBtn");
    });
    const PropChan& p = params.PropChan[0];
    EXPECT_EQ(p.averaging, c.averagingStored) << c.averaging;
    EXPECT_EQ(p.decimals, c.digitsStored) << c.digits;
    EXPECT_EQ(params.PropChan[1].decimals, c.digitsStored);  // channel 0's digits also set channel 1's
    EXPECT_DOUBLE_EQ(p.scale, c.multiplierStored) << c.multiplier;
    EXPECT_EQ(p.track, c.trackStored) << c.track;
    EXPECT_EQ(p.ShortName(), "Давление");
  }
  // A track stored as -1 shows "любая" again.
  RunWith(dlg, [&](QWidget* w) {
    // The last case left track 3 in the parameters. The 7 typed next is turned into -1, as "4" was
    // in the first case, and the run after this one shows that.
    EXPECT_EQ(Child<QLineEdit>(w, "TrackNumberEd")->text(), Q("3"));
    Child<QLineEdit>(w, "TrackNumberEd")->setText("7");
    Child<QComboBox>(w, "PribComPortCb")->setProperty("tag", 0);
    Click(w, "OKBtn");
  });
  RunWith(dlg, [&](QWidget* w) {
    EXPECT_EQ(Child<QLineEdit>(w, "TrackNumberEd")->text(), Q("любая"));
    // The multiplier 0.125 from the last case comes back with six decimals, so the text differs
    // from what was typed though the value is the same.
    EXPECT_EQ(Child<QLineEdit>(w, "ScalerEd")->text(), Q("0.125000"));
    Child<QComboBox>(w, "PribComPortCb")->setProperty("tag", 0);
    Click(w, "OKBtn");
  });
}

TEST(ParametersDialogGui, LimitEditsFollowTheirBoxesAndAPortIsParsedBack) {
  CXQVLparams params;
  InstrumentContext context;
  // Set beforehand so that the check after the dialog can see the flag being cleared by the port
  // choice.
  context.identified = true;
  test::ScriptedNotifier notifier;
  TParamsDlg dlg(params, context, notifier);
  RunWith(dlg, [&](QWidget* w) {
    auto* level = Child<QLineEdit>(w, "LimitLevelEd");
    EXPECT_FALSE(level->isEnabled());
    Child<QCheckBox>(w, "DoLimitLevelCb")->setChecked(true);
    EXPECT_TRUE(level->isEnabled());
    level->setText("12,5");
    Child<QLineEdit>(w, "LimitRangeEd")->setText("99");  // not read: its box stays clear
    auto* port = Child<QComboBox>(w, "PribComPortCb");
    port->clear();
    // Only the part before the brace is the port name: "COM3 {...}" is stored as "COM3". The tag
    // of 1 makes the dialog read the list, where a tag of 0 leaves the port alone.
    port->addItem(Q("COM3 {сейчас используется для связи}"));
    port->setProperty("tag", 1);
    Click(w, "OKBtn");
  });
  EXPECT_EQ(params.PropChan[0].lowerLimitOn, 1);
  EXPECT_FLOAT_EQ(params.PropChan[0].lowerLimit, 12.5f);
  EXPECT_EQ(params.PropChan[0].noiseOn, 0);
  EXPECT_FLOAT_EQ(params.PropChan[0].noiseHalfWidth, 0.0f);
  EXPECT_EQ(params.PortName, "COM3");
  EXPECT_EQ(params.PortSerial, "RS-232C");
  EXPECT_FALSE(context.identified);  // the next action opens the chosen port anew

  // An item that names no port keeps the dialog open with the message.
  bool stillOpen = false;
  RunWith(dlg, [&](QWidget* w) {
    auto* port = Child<QComboBox>(w, "PribComPortCb");
    port->clear();
    port->addItem(Q("Не удалось получить список портов связи"));
    port->setProperty("tag", 1);
    Click(w, "OKBtn");
    // click() runs the OK handler before it returns, so visibility already tells whether the
    // dialog accepted. The reject() that follows is needed because exec() would otherwise wait
    // forever on the dialog that stayed open.
    stillOpen = w->isVisible();
    static_cast<QDialog*>(w)->reject();
  });
  EXPECT_TRUE(stillOpen);
  ASSERT_EQ(notifier.texts().size(), 1u);
  EXPECT_EQ(notifier.texts()[0], "Выберите другой порт для связи с прибором");
  EXPECT_EQ(notifier.messages()[0].request.icon, MsgIcon::Error);
}

// Covers loading, editing and storing in one run, including the switch between two channels. The
// order of the edits matters, since the channel fields belong to whichever channel is selected at
// that moment.
TEST(GraphLookDialogGui, LoadsAndStoresTheGraphPage) {
  CXQVLparams params;
  params.GraphData.grid = -200;
  // 5400000 ms is 1 h 30 min 0 s, which is what the three time fields show.
  params.GraphData.timeStep = 5400000;
  params.PropChan[0].lineStyle = -3;
  test::ScriptedNotifier notifier;
  TGrPropDlg dlg(params, notifier);
  // The entry numbered -1 is left out of the channel list, so the list holds two items and index 1
  // means channel 2.
  dlg.SetChannels({{0, "Манометр"}, {2, "Малоинерционный термометр"}, {-1, "без номера"}});
  // Stands in for the colour picker, so the button works without opening a second modal window.
  dlg.chooseColour = [](int32_t& c) {
    c = WinColor(1, 2, 3);
    return true;
  };
  RunWith(dlg, [&](QWidget* w) {
    EXPECT_EQ(Child<QComboBox>(w, "GridCountCb")->currentText(), Q("сетка - 2 см"));
    EXPECT_EQ(Child<QLineEdit>(w, "XScaleHEd")->text(), "1");
    EXPECT_EQ(Child<QLineEdit>(w, "XScaleMEd")->text(), "30");
    EXPECT_EQ(Child<QLineEdit>(w, "XScaleSEd")->text(), "0");
    EXPECT_EQ(Child<QLabel>(w, "Facenamelbl")->text(), Q("автовыбор"));
    EXPECT_EQ(Child<QComboBox>(w, "ChanelCb")->count(), 2);
    EXPECT_EQ(Child<QComboBox>(w, "LineTypeCb")->currentText(), Q("сплошная 0,2 мм"));
    Child<QRadioButton>(w, "GrTypeVertical")->setChecked(true);
    Child<QComboBox>(w, "GridCountCb")->setCurrentIndex(3);
    Child<QLineEdit>(w, "XScaleHEd")->setText("0");
    // Minutes above 59 are accepted: 0 h 90 min is again 5400000 ms, so the stored step does not
    // change.
    Child<QLineEdit>(w, "XScaleMEd")->setText("90");
    Click(w, "AxisClrBtn");
    Child<QComboBox>(w, "LineTypeCb")->setCurrentIndex(2);
    Child<QComboBox>(w, "ChanelCb")->setCurrentIndex(1);  // saves channel 0, loads channel 2
    // Typed after the switch, so the value belongs to channel 2; the line type chosen before the
    // switch went to channel 0.
    Child<QLineEdit>(w, "MinEd")->setText("20");
    Click(w, "OKBtn");
  });
  const GraphData& g = params.GraphData;
  EXPECT_EQ(g.kind, GraphData::kVertical);
  EXPECT_EQ(g.grid, -100);
  EXPECT_EQ(g.timeStep, 5400000);
  EXPECT_EQ(g.axisColor, WinColor(1, 2, 3));
  // The one colour button sets both axis colours.
  EXPECT_EQ(g.axis2Color, WinColor(1, 2, 3));
  EXPECT_EQ(g.font.charSet, 204);
  EXPECT_EQ(params.PropChan[0].lineStyle, 1);  // item 2 "тонкая штриховая"
  EXPECT_FLOAT_EQ(params.PropChan[2].axisOrigin, 20.0f);
}

// Fields are stored one after another until the bad one. The cleared visibility box is therefore
// kept, while "abc" raises one message and leaves the axis origin at its old value.
TEST(GraphLookDialogGui, ANonNumberStopsSavingThatChannel) {
  CXQVLparams params;
  test::ScriptedNotifier notifier;
  TGrPropDlg dlg(params, notifier);
  dlg.SetChannels({{0, "Манометр"}});
  RunWith(dlg, [&](QWidget* w) {
    Child<QCheckBox>(w, "ChanShowCb")->setChecked(false);
    Child<QLineEdit>(w, "MinEd")->setText("abc");
    Click(w, "OKBtn");
  });
  ASSERT_EQ(notifier.texts().size(), 1u);
  EXPECT_EQ(notifier.messages()[0].request.caption, "Ошибка");
  EXPECT_EQ(params.PropChan[0].visible, 0);          // saved before the bad field
  EXPECT_FLOAT_EQ(params.PropChan[0].axisOrigin, 0);  // kept
}

// This dialog is not run modally: it is loaded, edited and read directly through Load() and
// Chosen().
TEST(ReadingDialogsGui, IntervalDialogSwapsAReversedChoice) {
  TMemoryIntervalDlg dlg;
  MemoryInterval in;
  in.recordedFrom = in.chosenFrom = ToFileTimeMs(CivilTime{2024, 5, 6, 7, 0, 0, 0});
  in.recordedTo = in.chosenTo = ToFileTimeMs(CivilTime{2024, 5, 6, 11, 30, 15, 0});
  dlg.Load(in);
  // The date fields are locked until reading a part is selected.
  EXPECT_FALSE(Child<QDateEdit>(&dlg, "FromDateDtp")->isEnabled());
  Child<QRadioButton>(&dlg, "ReadPartRb")->click();
  EXPECT_TRUE(Child<QDateEdit>(&dlg, "FromDateDtp")->isEnabled());
  EXPECT_NE(Child<QWidget>(&dlg, "Memo1")->property("plainText").toString().indexOf(Q("c 6.05.2024 7:00:00")), -1);
  // The start is put at 10:00:00 and the end at 8:15:30 on the same day, so Chosen() has to return
  // them exchanged, with 8:15:30 first.
  Child<QTimeEdit>(&dlg, "FromTimeDtp")->setTime(QTime(10, 0, 0));
  Child<QTimeEdit>(&dlg, "ToTimeDtp")->setTime(QTime(8, 15, 30));
  MemoryInterval out = dlg.Chosen();
  EXPECT_TRUE(out.partOnly);
  EXPECT_EQ(out.chosenFrom, ToFileTimeMs(CivilTime{2024, 5, 6, 8, 15, 30, 0}));
  EXPECT_EQ(out.chosenTo, ToFileTimeMs(CivilTime{2024, 5, 6, 10, 0, 0, 0}));
  EXPECT_EQ(IntervalText(in.recordedTo), "6.05.2024 11:30:15");
}

// The amount comes back as the typed text, not as a number. The field offers "10" even though the
// string passed in is empty.
TEST(ReadingDialogsGui, ReadAmountDialog) {
  QtReadDialogs dialogs(nullptr);
  std::string typed;
  auto ran = test::OnNextModal([](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), Q("Сколько прочитать"));
    EXPECT_EQ(Child<QLineEdit>(w, "Edit1")->text(), "10");
    Child<QLineEdit>(w, "Edit1")->setText("64");
    Click(w, "OKBtn");
  });
  EXPECT_TRUE(dialogs.AskReadAmount(typed));
  EXPECT_TRUE(*ran);
  EXPECT_EQ(typed, "64");
}

// Saves a picture of each dialog into the build directory; reject() then ends the modal loop.
TEST(ParametersDialogGui, Screenshots) {
  CXQVLparams params;
  InstrumentContext context;
  test::ScriptedNotifier notifier;
  TParamsDlg pd(params, context, notifier);
  RunWith(pd, [](QWidget* w) {
    Child<QTabWidget>(w, "Pages")->setCurrentIndex(0);
    w->grab().save(QString::fromUtf8(QUORVEL_BINARY_DIR) + "/screenshot_params_dialog.png");
    static_cast<QDialog*>(w)->reject();
  });
  TGrPropDlg gd(params, notifier);
  gd.SetChannels({{0, "Манометр"}});
  RunWith(gd, [](QWidget* w) {
    w->grab().save(QString::fromUtf8(QUORVEL_BINARY_DIR) + "/screenshot_graph_look_dialog.png");
    static_cast<QDialog*>(w)->reject();
  });
}

}  // namespace
}  // namespace qv
