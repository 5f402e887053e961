/*
 * Drives the recorder core one tick at a time over a scripted link and checks what it shows and
 * what it sends to the counter. A test connects the rig, hands it a frame (depth in counts,
 * counter time, status, mark bit, window low, expected mark, window high), ticks, and then looks
 * at the display, the notifier or the bytes written. TakeWritten empties the written bytes, so a
 * call whose result is dropped clears what the setup caused. Commands leave one per tick, so a
 * test that expects two of them ticks twice. One test runs on the counter simulator instead, where
 * the depth moves by itself.
 */
#include <gtest/gtest.h>

#include "recorder_rig.h"

namespace qv {
namespace {

using test::ParseCommands;
using test::SentCommand;
using test::TickRig;

TEST(RecorderTick, AnUnusablePortIsRetriedEverySecondTick) {
  struct Case {
    LinkKind kind;
    PortEntry port;
    const char* text;
  } cases[] = {
      {LinkKind::Serial, PortEntry("COM4", ""), "Последовательный порт COM4 не может использоваться программой"},
      {LinkKind::Usb, PortEntry("Depth counter", "DEPC0042"), "Depth counter {DEPC0042} не может использоваться программой"},
  };
  for (const auto& c : cases) {
    RecorderSettings settings;
    settings.linkKind = c.kind;
    settings.port = c.port;
    TickRig rig(settings);
    // Counts open attempts through the prepare hook, which also makes each new link refuse to
    // open. Eight ticks with a retry on every second one give four attempts.
    int opens = 0;
    rig.prepare = [&](test::ScriptedLink& l) {
      l.failOpen = true;
      ++opens;
    };
    for (int i = 0; i < 8; ++i) rig.Tick();
    EXPECT_EQ(opens, 4) << c.text;
    EXPECT_EQ(rig.display.LastStatus().text, c.text);
    EXPECT_EQ(rig.display.LastStatus().colour, StatusColour::Red);
    EXPECT_EQ(rig.link->Kind(), c.kind);
    // The port comes back: the next retry opens it and the first usable
    // tick shows that nothing is recorded.
    rig.prepare = nullptr;
    // Two ticks are enough whichever of them the retry falls on.
    rig.Tick();
    rig.Tick();
    EXPECT_EQ(rig.core->StatusTag(), LabelTag::Usable);
    EXPECT_EQ(rig.display.LastStatus().text, "Регистрация в файл не ведется");
  }
}

// The same raw time of 96 reads as 1.00 s on a type-0 counter but as 0.96 s on type 1, where it is
// plain hundredths. Depth has two decimals and the mark one, and the chosen separator applies to
// all three texts.
TEST(RecorderTick, ShowsDepthCounterTimeAndExpectedMark) {
  struct Case {
    char separator;
    int type;
    int32_t time;
    const char* depth;
    const char* counterTime;
    const char* mark;
  } cases[] = {
      {'.', 0, 96, "12.34 м", "Время в счетчике: 1.00 c", "50.0 м"},
      {',', 0, 96, "12,34 м", "Время в счетчике: 1,00 c", "50,0 м"},
      {'.', 1, 96, "12.34 м", "Время в счетчике: 0.96 c", "50.0 м"},
  };
  for (const auto& c : cases) {
    RecorderOptions options;
    options.decimalSeparator = c.separator;
    TickRig rig({}, options);
    rig.Connect();
    rig.Frame(1234, c.time, 0, false, 4950, 5000, 5050, c.type);
    rig.Tick();
    EXPECT_EQ(rig.display.depth, c.depth);
    EXPECT_EQ(rig.display.counterTime, c.counterTime);
    EXPECT_EQ(rig.display.mark, c.mark);
    EXPECT_TRUE(rig.display.title.empty()) << "the title changes only while minimised";
  }
}

TEST(RecorderTick, MinimisedTitleCarriesTheDepth) {
  TickRig rig;
  rig.Connect();
  rig.core->SetMinimised(true);
  rig.Frame(-250, 100);
  rig.Tick();
  EXPECT_EQ(rig.display.title, "Глубина: -2.50 м");
}

// The cases sit on both sides of a boundary: status 5 is still answered with 0xF1, 6 already with
// 0xFF, and 0 gets no answer.
TEST(RecorderTick, ANonZeroStatusIsAnswered) {
  struct Case {
    int status;
    std::vector<uint8_t> sent;
  } cases[] = {{0, {}}, {1, {0xF1}}, {3, {0xF1}}, {5, {0xF1}}, {6, {0xFF}}, {63, {0xFF}}};
  for (const auto& c : cases) {
    TickRig rig;
    rig.Connect();
    // Depth 10 lies inside the window -50 to 50, so no window correction mixes with the answer in
    // the written bytes.
    rig.Frame(10, 100, c.status, false, -50, 0, 50);
    rig.Tick();
    EXPECT_EQ(rig.TakeWritten(), c.sent) << c.status;
  }
}

// The panel follows the event as a level, while the light change and the sound happen only on the
// step from dark to lit. Two event frames in a row therefore give one change and one sound.
TEST(RecorderTick, TheMarkPanelLightsAtAnEventAndGoesOutAfter) {
  TickRig rig;
  rig.Connect();
  rig.Frame(10, 100, 0, false, -50, 0, 50);
  rig.Tick();
  EXPECT_FALSE(rig.display.lit);
  rig.Frame(11, 110, 2, false, -50, 0, 50);
  rig.Tick();
  EXPECT_TRUE(rig.display.lit);
  rig.Frame(12, 120, 2, false, -50, 0, 50);
  rig.Tick();
  EXPECT_EQ(rig.display.lightChanges, 1) << "lit once, not again";
  EXPECT_EQ(rig.svc.notifier.sounds(), std::vector<std::string>{"SystemAsterisk"});
  rig.Frame(13, 130, 0, false, -50, 0, 50);
  rig.Tick();
  EXPECT_FALSE(rig.display.lit);
  // A mark bit alone lights it too.
  rig.Frame(14, 140, 0, true, -50, 0, 50);
  rig.Tick();
  EXPECT_TRUE(rig.display.lit);
}

// For the first case 210 raw units count as 2.20 s: 50 cm in that time is 818 m/h. The sign of the
// count difference picks the direction, and a raw difference of 200 still leaves both texts empty.
TEST(RecorderTick, SpeedOverMoreThanTwoSecondsOfCounterTime) {
  struct Case {
    int32_t dCount;
    int32_t dTime;
    const char* speed;
    const char* direction;
  } cases[] = {
      {50, 210, "818 м/ч", "С П У С К"},     // 50 / 220 x 3600
      {-50, 210, "818 м/ч", "П О Д Ъ Ё М"},
      {0, 300, "0 м/ч", "ОСТАНОВКА"},
      {50, 200, "", ""},  // not more than 2 s yet
  };
  for (const auto& c : cases) {
    TickRig rig;
    rig.Connect();
    rig.Frame(1000, 100, 0, false, 950, 1000, 1050);
    rig.Tick();
    // One frame has nothing to be compared with, so no speed can be shown yet.
    EXPECT_EQ(rig.display.speed, "");
    rig.Frame(1000 + c.dCount, 100 + c.dTime, 0, false, 950, 1000, 1050);
    rig.Tick();
    EXPECT_EQ(rig.display.speed, c.speed) << c.dCount << " " << c.dTime;
    EXPECT_EQ(rig.display.direction, c.direction);
  }
}

// Frames that move the direction to "down" (or "up") with the depth inside
// the window, so that nothing else is sent.
void SetDirection(TickRig& rig, int sign, int32_t expected) {
  rig.Frame(expected, 100, 0, false, expected - 50, expected, expected + 50);
  rig.Tick();
  // 300 time units are long enough for a speed, which sets the direction; 20 counts stay within
  // the 50 on either side of the expected mark.
  rig.Frame(expected + sign * 20, 400, 0, false, expected - 50, expected, expected + 50);
  rig.Tick();
  rig.TakeWritten();
}

// With marks 1000 cm apart and a window 100 cm wide, a mark met at 5000 moves the window to 6000
// going down or 4000 going up, 50 to each side. With correction off the mark sends nothing.
TEST(RecorderTick, AMarkMovesTheWindowToTheNextMark) {
  struct Case {
    int sign;
    bool correction;
    std::vector<uint8_t> sent;
  } cases[] = {
      {+1, true, EncodeSetWindow(6000, 50)},
      {-1, true, EncodeSetWindow(4000, 50)},
      {+1, false, {}},
  };
  for (const auto& c : cases) {
    RecorderSettings settings;
    settings.correctionOn = c.correction;
    TickRig rig(settings);
    rig.Connect();
    SetDirection(rig, c.sign, 5000);
    // This frame comes only 100 time units after the last one, too soon for a new speed, so the
    // step back to 5000 must not replace the direction just set.
    rig.Frame(5000, 500, 0, true, 4950, 5000, 5050);
    rig.Tick();
    EXPECT_EQ(rig.TakeWritten(), c.sent) << c.sign << c.correction;
    if (!c.sent.empty()) {
      EXPECT_DOUBLE_EQ(rig.core->ExpectedMarkCm(), 5000 + c.sign * 1000);
      EXPECT_DOUBLE_EQ(rig.core->WindowLowCm(), 5000 + c.sign * 1000 - 50);
      EXPECT_DOUBLE_EQ(rig.core->WindowHighCm(), 5000 + c.sign * 1000 + 50);
    }
  }
}

TEST(RecorderTick, TheCorrectionWindowFollowsTheDepthDownAt1000CmPerMinute) {
  // Step 1 cm, window 100 cm, marks every 1000 cm, the counter expecting
  // 5000 and moving down at 1000 cm/min; no mark is seen.
  sim::CounterSimConfig cfg;
  cfg.startDepthCm = 4900;
  cfg.startCount = 4900;
  // Three minutes at 1000 cm/min. The 150 cm from 4900 to the window's upper edge at 5050 take 9
  // s.
  cfg.motion = {{3 * 60 * 1000, 1000.0 / 60}};
  test::SimRig rig(cfg);
  rig.core->SetExpectedMark("50");
  rig.RunMs(1500);
  ASSERT_EQ(rig.model.ExpectedMark(), 5000);
  ASSERT_EQ(rig.model.HalfWidth(), 50);
  // Setting the expected mark has already put commands in the model's list, so only those added
  // from here on count.
  const size_t before = rig.model.Commands().size();
  // 150 cm at 1000 cm/min: the depth is past the window high (5050) by then.
  double passedAt = 0;
  // Gives up after 80 s of virtual time in 150 ms ticks; normally it ends as soon as the model
  // takes over a new expected mark.
  for (int i = 0; i < 80 * 1000 / 150 && rig.model.ExpectedMark() == 5000; ++i) {
    rig.Tick();
    if (passedAt == 0 && rig.core->DepthCm() > 5050) passedAt = rig.core->DepthCm();
  }
  ASSERT_GT(passedAt, 5050);
  const auto commands = rig.model.Commands();
  ASSERT_EQ(commands.size(), before + 1);
  EXPECT_EQ(commands.back().code, 0x18);
  EXPECT_EQ(commands.back().value, 6000) << "the first 5000 + k x 1000 with value - 100 >= depth";
  EXPECT_EQ(commands.back().halfWidth, 50);
  // Within a second of counter time after passing (the correction waits 1 s).
  EXPECT_LE(rig.core->DepthCm() - passedAt, 1000.0 / 60 * 1.2);
}

// Going down, the new mark is the first one that lies at least a full window width (100) beyond
// the depth: at 7250, 7000 is behind and 8000 - 100 = 7900 is enough. Going up it is mirrored. A
// distance of exactly 100 is accepted, as 6900 and 3100 show, and 5051 and 4949 are one count
// outside the old window.
TEST(RecorderTick, AutomaticCorrectionSkipsToTheFirstMarkBeyondTheDepth) {
  struct Case {
    int sign;
    int32_t depth;
    int32_t expected;
  } cases[] = {
      {+1, 5051, 6000},
      {+1, 7250, 8000},   // 7000 - 100 < 7250
      {+1, 6900, 7000},   // 7000 - 100 >= 6900
      {-1, 4949, 4000},
      {-1, 2950, 2000},   // 3000 + 100 > 2950
      {-1, 3100, 3000},
  };
  for (const auto& c : cases) {
    TickRig rig;
    rig.Connect();
    SetDirection(rig, c.sign, 5000);
    rig.svc.pacer.Advance(1000);  // past the next correction tick
    rig.Frame(c.depth, 700, 0, false, 4950, 5000, 5050);
    rig.Tick();
    const auto sent = ParseCommands(rig.TakeWritten());
    // However many marks are skipped, a single command carries the window straight to the final
    // one.
    ASSERT_EQ(sent.size(), 1u) << c.depth;
    EXPECT_EQ(sent[0].code, 0x18);
    EXPECT_EQ(sent[0].value, c.expected) << c.depth;
    EXPECT_EQ(sent[0].halfWidth, 50);
  }
}

// Both values are set before the first tick, so the order of sending is the core's own choice. A
// comma is taken as a decimal separator and blanks around the number are ignored; 12.5 m is 1250
// counts at 1 cm a count.
TEST(RecorderTick, OneCommandPerTickSetDepthFirst) {
  TickRig rig;
  rig.Connect();
  EXPECT_EQ(rig.core->SetDepth("12,5"), "12.50");
  EXPECT_EQ(rig.core->SetExpectedMark(" 20 "), "20.00");
  rig.Tick();
  EXPECT_EQ(rig.TakeWritten(), EncodeSetCount(1250));
  rig.Tick();
  EXPECT_EQ(rig.TakeWritten(), EncodeSetWindow(2000, 50));
  rig.Tick();
  EXPECT_TRUE(rig.TakeWritten().empty());
  // Without correction the expected mark goes out with no window.
  RecorderSettings off;
  off.correctionOn = false;
  TickRig rig2(off);
  rig2.Connect();
  // Text that is not a number counts as 0, hence a mark at 0; the half width is 0 because
  // correction is off.
  rig2.core->SetExpectedMark("abc");
  rig2.Tick();
  EXPECT_EQ(rig2.TakeWritten(), EncodeSetWindow(0, 0));
}

TEST(RecorderTick, AFailedCommandIsReportedAndPollingGoesOn) {
  TickRig rig;
  rig.Connect();
  rig.link->failWrites = true;
  rig.core->SetDepth("1");
  rig.Tick();
  ASSERT_EQ(rig.svc.notifier.messages().size(), 1u);
  EXPECT_EQ(rig.svc.notifier.messages()[0].request.caption, "Ошибка");
  EXPECT_EQ(rig.svc.notifier.messages()[0].request.text,
            "Не удалось отослать команду и данные в счетчик импульсов глубины");
  rig.link->failWrites = false;
  // A frame after the failed write must still be shown: 77 counts of 1 cm are 0.77 m.
  rig.Frame(77, 100);
  rig.Tick();
  EXPECT_EQ(rig.display.depth, "0.77 м");
}

TEST(RecorderTick, CaptureAnsweredNoSendsNothing) {
  RecorderSettings off;
  off.correctionOn = false;
  TickRig rig(off);
  rig.Connect();
  rig.svc.notifier.Answer(MsgAnswer::No);
  EXPECT_FALSE(rig.core->PressCapture());
  EXPECT_FALSE(rig.core->CaptureArmed());
  ASSERT_EQ(rig.svc.notifier.messages().size(), 1u);
  EXPECT_EQ(rig.svc.notifier.messages()[0].request.caption, "Внимание");
  EXPECT_EQ(rig.svc.notifier.messages()[0].request.buttons, MsgButtons::YesNo);
  // An accepted capture would send two commands, the depth and then the window, on separate ticks;
  // two silent ticks rule out both.
  rig.Tick();
  rig.Tick();
  EXPECT_TRUE(rig.TakeWritten().empty());
}

// A step of 2 cm keeps counts and centimetres apart. The capture window is 10000 / 2 = 5000 cm
// wide, its half is 2500 cm, and that is 1250 counts, which gives the limits 1750 and 4250 around
// 3000.
TEST(RecorderTick, CaptureTakesTheExpectedMarkAtTheFirstMark) {
  RecorderSettings settings;
  settings.stepCm = 2.0;
  TickRig rig(settings);
  rig.Connect();
  // The counter expects a mark at 3000 counts (6000 cm).
  rig.Frame(2900, 100, 0, false, 2975, 3000, 3025);
  rig.Tick();
  rig.TakeWritten();
  rig.svc.notifier.Answer(MsgAnswer::Yes);
  ASSERT_TRUE(rig.core->PressCapture());
  rig.Tick();
  EXPECT_EQ(rig.TakeWritten(), EncodeSetCount(3000)) << "depth = the expected mark";
  rig.Tick();
  // Window 10000 / step cm, half of it in counts.
  EXPECT_EQ(rig.TakeWritten(), EncodeSetWindow(3000, 1250));
  // The first mark: the window closes on the mark and the button goes up.
  rig.Frame(3000, 500, 0, true, 1750, 3000, 4250);
  rig.Tick();
  EXPECT_EQ(rig.TakeWritten(), EncodeSetWindow(3000, 0));
  EXPECT_FALSE(rig.core->CaptureArmed());
  EXPECT_EQ(rig.display.captureReleases, 1);
}

TEST(RecorderTick, ReleasingCaptureByHandRestoresTheWindow) {
  TickRig rig;
  rig.Connect();
  rig.Frame(100, 100, 0, false, 4950, 5000, 5050);
  rig.Tick();
  rig.svc.notifier.Answer(MsgAnswer::Yes);
  ASSERT_TRUE(rig.core->PressCapture());
  // These two ticks send the capture's depth and wide window, which are then dropped, so the next
  // write can only come from the release.
  rig.Tick();
  rig.Tick();
  rig.TakeWritten();
  rig.core->ReleaseCapture();
  rig.Tick();
  EXPECT_EQ(rig.TakeWritten(), EncodeSetWindow(5000, 50));
  EXPECT_EQ(rig.display.captureReleases, 0) << "released by hand, not by the core";
}

TEST(RecorderTick, ChangingOnlyTheWidthSendsAWindowButNoDepth) {
  TickRig rig;
  rig.Connect();
  rig.Frame(1234, 100, 0, false, 4950, 5000, 5050);
  rig.Tick();
  rig.TakeWritten();
  SetupTexts t = rig.core->SetParameters("1", "10", "60", true);
  EXPECT_EQ(t.width, "60.0");
  rig.Tick();
  // Half of the 60 cm width at 1 cm a count. The empty tick that follows shows that an unchanged
  // step does not send the depth again.
  EXPECT_EQ(rig.TakeWritten(), EncodeSetWindow(5000, 30));
  rig.Tick();
  EXPECT_TRUE(rig.TakeWritten().empty());

  // A new step sends the depth again in counts of the new step.
  t = rig.core->SetParameters("0,5", "10", "60", true);
  EXPECT_EQ(t.step, "0.5000");
  rig.Tick();
  // The position in centimetres stays and the counts are worked out anew: 1234 / 0.5 = 2468. In
  // the same way the mark at 5000 cm becomes 10000 counts and the half width of 30 cm becomes 60.
  EXPECT_EQ(rig.TakeWritten(), EncodeSetCount(2468));
  rig.Tick();
  EXPECT_EQ(rig.TakeWritten(), EncodeSetWindow(10000, 60));
}

// Zero, negative, empty and non-numeric fields all end at the lower limits: step 0.0001 cm,
// distance 1 m, width 20 cm. Rounding touches only the text: 12,34 m is shown as 12.3 but kept as
// 1234 cm.
TEST(RecorderTick, SetParametersRaisesTheFieldsToTheirLimits) {
  struct Case {
    const char *step, *distance, *width;
    const char *stepText, *distanceText, *widthText;
    double stepCm, distanceCm, widthCm;
  } cases[] = {
      {"0", "0.5", "5", "0.0001", "1.0", "20.0", 0.0001, 100, 20},
      {"2,5", "12,34", "150", "2.5000", "12.3", "150.0", 2.5, 1234, 150},
      {"x", "-3", "", "0.0001", "1.0", "20.0", 0.0001, 100, 20},
  };
  for (const auto& c : cases) {
    // The rig is not connected here: the parameters are checked and stored without a counter.
    TickRig rig;
    const SetupTexts t = rig.core->SetParameters(c.step, c.distance, c.width, false);
    EXPECT_EQ(t.step, c.stepText);
    EXPECT_EQ(t.distance, c.distanceText);
    EXPECT_EQ(t.width, c.widthText);
    EXPECT_DOUBLE_EQ(rig.core->StepCm(), c.stepCm);
    EXPECT_DOUBLE_EQ(rig.core->MarkDistanceCm(), c.distanceCm);
    EXPECT_DOUBLE_EQ(rig.core->WindowWidthCm(), c.widthCm);
    EXPECT_FALSE(rig.core->CorrectionOn());
    // The constants read back later must give the same corrected texts that SetParameters
    // returned.
    const SetupTexts shown = rig.core->ConstantTexts();
    EXPECT_EQ(shown.step, c.stepText);
    EXPECT_EQ(shown.distance, c.distanceText);
    EXPECT_EQ(shown.width, c.widthText);
  }
}

}  // namespace
}  // namespace qv
