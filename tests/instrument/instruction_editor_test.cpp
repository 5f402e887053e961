// The instruction editor's rules without its window: what the instrument's
// characteristics leave visible, the entries an instruction loads, and what
// OK builds or refuses.
#include "instrument/instruction_editor.h"

#include <gtest/gtest.h>

#include <functional>

#include "instrument/record_fixtures.h"

namespace qv {
namespace {

// Modes are chosen by their visible text, not by an index, so these strings must match the
// editor's list items exactly. The timed text serves both the waiting and the measuring page.
const std::string kTime = "в течение заданного времени";
const std::string kFull = "до заполнения памяти";

using test::ThirdModelTool;

// The editor as OK meets it after the user changed a few entries.
EditorEntries Measuring(const std::string& mode, const std::string& gauge) {
  // Everything not set here keeps the default of EditorEntries, and the expected records and
  // refusals below rely on those defaults.
  EditorEntries e;
  e.page = EditorPage::Measure;
  e.workMode = mode;
  e.ManICb = gauge;
  return e;
}

EditorEntries Waiting(const std::string& mode) {
  EditorEntries e;
  e.page = EditorPage::Wait;
  e.waitMode = mode;
  return e;
}

TEST(EditorLayoutTest, WhatTheCharacteristicsLeaveVisible) {
  // The tool is described by its format version and channel mask, optionally followed by a memory
  // kind and the ext43 value. In 0x0003, bit 0 is the gauge and bit 1 the thermometer.
  const EditorLayout plain = MakeEditorLayout(ThirdModelTool(3, 0x0003));
  EXPECT_TRUE(plain.gauge);
  EXPECT_TRUE(plain.term);
  EXPECT_FALSE(plain.noisePanel);
  EXPECT_EQ(plain.waitItems.size(), 5u);
  EXPECT_EQ(plain.workItems.size(), 6u);
  EXPECT_TRUE(plain.gaugeItems.empty()) << "free entry of the gauge interval";

  // Above format version 3 the gauge controls need channel bit 0; without it
  // only the timed modes and the memory-full measurement remain.
  const EditorLayout noGauge = MakeEditorLayout(ThirdModelTool(4, 0x0002));
  EXPECT_FALSE(noGauge.gauge);
  EXPECT_EQ(noGauge.waitItems, std::vector<std::string>{kTime});
  EXPECT_EQ(noGauge.workItems, (std::vector<std::string>{kTime, kFull}));
  EXPECT_TRUE(MakeEditorLayout(ThirdModelTool(3, 0x0002)).gauge) << "version 3 always shows the gauge";

  // On a fast gauge, ext43 sets the finest fraction, 1/2^(ext43 + 1): the value 2 ends the list at
  // 1/8.
  const EditorLayout fast = MakeEditorLayout(ThirdModelTool(5, 0x0001, kMemoryFastGauge, 2));
  EXPECT_EQ(fast.gaugeItems, (std::vector<std::string>{"1", "1/2", "1/4", "1/8"}));

  // Bit 12, 0x1000, brings the noise meter panel.
  const EditorLayout noise = MakeEditorLayout(ThirdModelTool(5, 0x1001));
  EXPECT_TRUE(noise.noisePanel);
  // This mask leaves out bit 15, 0x8000, the flow meter's bit, so rashod stays hidden while the
  // other extra channels show.
  const EditorLayout extras = MakeEditorLayout(ThirdModelTool(5, 0x601D));
  EXPECT_TRUE(extras.rist && extras.vlag && extras.sti && extras.lm && extras.gk && extras.oneSecondLabel);
  EXPECT_FALSE(extras.rashod);

  const EditorLayout ring = MakeEditorLayout(ThirdModelTool(6, 0x0003, kMemoryRing));
  // Ring memory takes the waiting page away altogether; the ring test further down shows what OK
  // does with waiting entries all the same.
  EXPECT_TRUE(ring.ring);
  EXPECT_FALSE(ring.waitPage);
}

TEST(EditorShowRulesTest, EntriesLoadedFromAnInstruction) {
  // This tool has a gauge, a thermometer and a noise meter but no flow meter, and its fractions
  // end at 1/4. The cases below depend on each of these.
  const EditorLayout L = MakeEditorLayout(ThirdModelTool(5, 0x1003, kMemoryFastGauge, 1));
  // Builds a record with the gauge as its only channel; cases that need more channels change
  // channelSet afterwards.
  auto record = [](uint8_t flags, int32_t value, uint16_t period) {
    InstructionRecord r;
    r.flags = flags;
    r.value = value;
    r.period = period;
    r.channelSet = 0x0001;
    return r;
  };
  struct Case {
    const char* what;
    InstructionRecord rec;
    std::function<void(const EditorEntries&)> check;
  };
  InstructionRecord noisy = record(0x01, 60, 10);
  noisy.channelSet = 0x1003;
  // The first parameter is the thermometer interval, shown as "7" below.
  noisy.params = {7, 1, 1, 1, 0, 0};
  // In param13, 0xFC stands for a noise meter running with the gauge, and 0xFD for one reading
  // each 1/4 s.
  noisy.param13 = 0xFC;
  InstructionRecord quarter = noisy;
  quarter.param13 = 0xFD;
  InstructionRecord rashod = record(0x01, 60, 10);
  // Bit 15 asks for a flow meter this tool's layout does not offer, so loading must drop it
  // instead of checking a box the user cannot see.
  rashod.channelSet = 0x8001;
  // A duration is stored as value times period. The timed wait is 12500 * 8 = 100000 s, or 1 day,
  // 3 hours, 46 minutes and 40 seconds. The measuring page shows the largest unit that divides
  // evenly: 720 * 10 = 7200 s are 2 hours, while 90 s are no whole minutes and stay seconds. A
  // period of 0xFF01 is the fraction 1/4 and no factor, so 120 is read as seconds and shown as 2
  // minutes.
  const Case cases[] = {
      {"no instruction: until memory is full, gauge 6 s", record(0xFF, 0, 0),
       [](const EditorEntries& e) {
         EXPECT_EQ(e.page, EditorPage::Measure);
         EXPECT_EQ(e.workMode, kFull);
         EXPECT_EQ(e.ManICb, "6");
       }},
      {"timed wait split into days, hours, minutes and seconds", record(0x81, 12500, 8),
       [](const EditorEntries& e) {
         EXPECT_EQ(e.page, EditorPage::Wait);
         EXPECT_EQ(e.waitMode, kTime);
         EXPECT_EQ(e.VODayEd + "/" + e.VOHourEd + "/" + e.VOMinuteEd + "/" + e.VOSecondEd, "1/3/46/40");
       }},
      {"lower temperature wait", record(0xA1, 50, 30),
       [](const EditorEntries& e) {
         EXPECT_EQ(e.waitMode, "нижнего порога температуры");
         EXPECT_EQ(e.WaitPorogEd, "50");
         EXPECT_EQ(e.CheckPEd, "30");
       }},
      {"upper pressure measurement", record(0x51, 12, 5),
       [](const EditorEntries& e) {
         EXPECT_EQ(e.workMode, "до верхнего порога давления");
         EXPECT_EQ(e.PorogEd, "12");
         EXPECT_EQ(e.ManICb, "5");
       }},
      {"2 hours in 10-second intervals shows 2 ч.", record(0x01, 720, 10),
       [](const EditorEntries& e) {
         EXPECT_EQ(e.workMode, kTime);
         EXPECT_EQ(e.NumPEd, "2");
         EXPECT_EQ(e.TimeUnitCb, editor::kHours);
       }},
      {"90 s stays in seconds", record(0x01, 90, 1),
       [](const EditorEntries& e) {
         EXPECT_EQ(e.NumPEd, "90");
         EXPECT_EQ(e.TimeUnitCb, editor::kSeconds);
       }},
      {"a fractional gauge interval is an item of the list; its value counts seconds", record(0x01, 120, 0xFF01),
       [](const EditorEntries& e) {
         EXPECT_EQ(e.ManICb, "1/4");
         EXPECT_EQ(e.NumPEd, "2");
         EXPECT_EQ(e.TimeUnitCb, editor::kMinutes);
       }},
      {"noise meter as the gauge", noisy,
       [](const EditorEntries& e) {
         EXPECT_TRUE(e.NoiseCb && e.TermCb);
         EXPECT_EQ(e.TermIEd, "7");
         EXPECT_EQ(e.NoiseICb, editor::kNoiseAsGauge);
       }},
      {"noise meter each 1/4 s", quarter,
       [](const EditorEntries& e) { EXPECT_EQ(e.NoiseICb, editor::kNoiseQuarter); }},
      {"a hidden flow meter is unchecked", rashod,
       [](const EditorEntries& e) {
         EXPECT_FALSE(e.RashodCb);
         EXPECT_EQ(e.NoiseICb, editor::kNoiseHalf);
       }},
  };
  for (const Case& c : cases) {
    // The checks run inside lambdas, so a failure would not tell which case it belongs to without
    // this trace.
    SCOPED_TRACE(c.what);
    c.check(LoadEditor(c.rec, L));
  }
  // The same empty instruction gives "6" on a tool with a gauge.
  EXPECT_EQ(LoadEditor(record(0xFF, 0, 0), MakeEditorLayout(ThirdModelTool(4, 0x0002))).ManICb, "1") << "no gauge";
  // The period 0xFF00 is 1/2 s, one step coarser than 0xFF01. This gauge is not fast and its list
  // is empty, so the fraction has to appear as plain text.
  EXPECT_EQ(LoadEditor(record(0x01, 60, 0xFF00), MakeEditorLayout(ThirdModelTool(5, 0x0001))).ManICb, "1/2")
      << "written out where the list does not hold it";
}

TEST(EditorOkRulesTest, RefusalsAndTheirTexts) {
  struct Case {
    const char* what;
    InstrumentId id;
    EditorEntries entries;
    std::string caption;
    std::string text;
  };
  // Takes the entries by value and returns the changed copy, so a shared start such as the timed
  // one is never altered by a case.
  auto with = [](EditorEntries e, std::function<void(EditorEntries&)> f) {
    f(e);
    return e;
  };
  const InstrumentId plain = ThirdModelTool(3, 0x0003);
  // The number keeps its default and counts one day, which gives the 86400 points of the case
  // below.
  const EditorEntries timed = with(Measuring(kTime, "1"), [](EditorEntries& e) { e.TimeUnitCb = editor::kDays; });
  // Each case breaks one rule and leaves the other entries acceptable, so the text shows which
  // check refused. For one day at 1 s, the named factor 2 would bring 86400 points down to 43200.
  // The fraction cases separate three reasons: a gauge that is not fast, a fraction finer than
  // ext43 allows, and a denominator that is not a power of two.
  const Case cases[] = {
      {"a wait of 367 days", plain,
       with(Waiting(kTime), [](EditorEntries& e) { e.VODayEd = "367"; }), "Ошибка",
       "Период ожидания не должен превышать 1 года"},
      {"hours that are not a number", plain,
       with(Waiting(kTime), [](EditorEntries& e) { e.VOHourEd = "2ч"; }), "Ошибка",
       "Неверно задано время или интервал измерения"},
      {"a threshold that is not a number", plain,
       with(Measuring("до нижнего порога темп-ры", "1"), [](EditorEntries& e) { e.PorogEd = "пять"; }), "Ошибка",
       "Неправильно задано значение порога!"},
      {"a zero gauge interval", plain, Measuring(kTime, "0"), "Ошибка", "Интервал измерения должен быть больше 0"},
      {"a gauge interval that is not a number", plain, Measuring(kTime, "1 с"), "Ошибка",
       "Неверно задано время или интервал измерения"},
      {"1 day at 1 s is 86400 points", plain, timed, "Ошибка",
       "Чтобы прибор мог измерять в течение заданного времени, надо увеличить интервал регистрации канала "
       "манометра в 2 раза"},
      {"no channel on a tool without a gauge", ThirdModelTool(5, 0x0002), Measuring(kFull, "1"), "Ошибка",
       "Должен быть выбран хотя бы один канал для региcтрации"},
      {"a thermometer interval above 254 s", plain,
       with(Measuring(kFull, "1"),
            [](EditorEntries& e) {
              // The thermometer must be checked as well, since the interval being tested is that
              // channel's.
              e.TermCb = true;
              e.TermIEd = "300";
            }),
       "Внимание!", "Интервал измерения по каналу термометра не может превышать 254 секунд"},
      {"1/4 s on a gauge that is not fast", plain, Measuring(kFull, "1/4"), "Ошибка",
       "Измерения с таким интервалом не могут выполняться в этом приборе"},
      {"1/8 s on a fast gauge whose ext43 is 1", ThirdModelTool(5, 0x0001, kMemoryFastGauge, 1), Measuring(kFull, "1/8"),
       "Ошибка", "Измерения с таким интервалом не могут выполняться в этом приборе"},
      {"1/3 s is no power of two", ThirdModelTool(5, 0x0001, kMemoryFastGauge, 3), Measuring(kFull, "1/3"), "Ошибка",
       "Измерения с таким интервалом не могут выполняться в этом приборе"},
      {"a noise meter at 1 s with the gauge at 1/2 s", ThirdModelTool(5, 0x1001, kMemoryFastGauge, 1),
       with(Measuring(kFull, "1/2"),
            [](EditorEntries& e) {
              // The gauge at 1/2 s is allowed on this tool, so only the relation between the two
              // channels is left to refuse.
              e.NoiseCb = true;
              e.NoiseICb = editor::kNoiseSecond;
            }),
       "Ошибка",
       "Интервал измерения по каналу Шумомера не может быть больше интервала измерения по каналу Манометра"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The layout has to come from the same identification that is passed beside it, as both
    // describe one tool.
    const EditorOutcome o = ApplyEditor(c.entries, c.id, MakeEditorLayout(c.id));
    EXPECT_EQ(o.kind, EditorOutcome::Refused);
    EXPECT_EQ(o.message.caption, c.caption);
    EXPECT_EQ(o.message.text, c.text);
    // Every refusal is a warning, including the one with a different caption.
    EXPECT_EQ(o.message.icon, MsgIcon::Warning);
  }
}

TEST(EditorOkRulesTest, IntervalsTheInstrumentCanCarry) {
  struct Case {
    const char* what;
    InstrumentId id;
    EditorEntries entries;
    uint8_t flags;
    int32_t value;
    uint16_t period;
    bool notice;  // the accuracy notice for a gauge faster than 1/2 s
  };
  // A unit of 0 counts seconds, as the 1/4 s case shows: its number 10 is stored as the value 10.
  auto timed = [](const std::string& gauge, const char* number, int unit, bool term = false) {
    EditorEntries e = Measuring(kTime, gauge);
    e.NumPEd = number;
    e.TimeUnitCb = unit;
    e.TermCb = term;
    return e;
  };
  auto wait = [](const char* days) {
    EditorEntries e = Waiting(kTime);
    e.VODayEd = days;
    return e;
  };
  // The two tools differ in how the interval is treated: with a gauge the period comes from the
  // entry, without one the unit of the duration can replace it.
  const InstrumentId plain = ThirdModelTool(3, 0x0003);
  const InstrumentId noGauge = ThirdModelTool(4, 0x0002);
  // The value is the duration divided by the period. 366 days are 31622400 s; divided by 2048 that
  // is 15440, rounded down. An empty day field makes the wait zero, which is stored as 1 * 1 and
  // not as 0. Without a gauge, 300 days at 3600 s give 7200 points, 2 days at 300 s give 576 and
  // 30 minutes at 10 s give 180. A fractional period holds 0xFF in its high byte, and its value
  // counts seconds.
  const Case cases[] = {
      {"2 hours at 1 s", plain, timed("1", "2", editor::kHours), 0x01, 7200, 1, false},
      {"a wait of 366 days", plain, wait("366"), 0x81, 15440, 2048, false},
      {"an empty day field counts 0", plain, wait(""), 0x81, 1, 1, false},
      {"no gauge: 300 days of hourly points", noGauge, timed("10", "300", editor::kDays, true), 0x01, 7200, 3600,
       false},
      {"no gauge: days at under a minute count 300 s", noGauge, timed("10", "2", editor::kDays, true), 0x01, 576, 300,
       false},
      {"no gauge: minutes keep the interval", noGauge, timed("10", "30", editor::kMinutes, true), 0x01, 180, 10,
       false},
      {"1/4 s on a fast gauge whose ext43 is 1", ThirdModelTool(5, 0x0001, kMemoryFastGauge, 1), timed("1/4", "10", 0), 0x01,
       10, 0xFF01, true},
      {"1/8 s with ext43 2", ThirdModelTool(5, 0x0001, kMemoryFastGauge, 2), timed("1/8", "1", editor::kMinutes), 0x01, 60,
       0xFF02, true},
      {"1/1 is a whole second", ThirdModelTool(5, 0x0001, kMemoryFastGauge, 0), timed("1/1", "1", editor::kMinutes), 0x01, 60,
       1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const EditorOutcome o = ApplyEditor(c.entries, c.id, MakeEditorLayout(c.id));
    // The refusal text is printed on failure, which tells why the entries were not accepted.
    ASSERT_EQ(o.kind, EditorOutcome::Accepted) << o.message.text;
    EXPECT_EQ(o.record.flags, c.flags);
    EXPECT_EQ(o.record.value, c.value);
    EXPECT_EQ(o.record.period, c.period);
    // Accepted entries bring a message only for the accuracy notice. It does not block: the record
    // is complete, and the icon is informational where a refusal shows a warning.
    EXPECT_EQ(o.hasMessage, c.notice);
    if (c.notice) {
      EXPECT_EQ(o.message.caption, "Внимание");
      EXPECT_EQ(o.message.icon, MsgIcon::Information);
      EXPECT_EQ(o.message.text,
                "При регистрации с таким интервалом точность измерения в канале Манометра уменьшается более, чем в "
                "100 раз");
    }
  }
}

TEST(EditorOkRulesTest, PluralOfTheIncrease) {
  // Russian takes "раза" after a last digit of 2 to 4, except when the last two digits are 12 to
  // 14: 22 and 122 follow the digit, while 12 and 112 follow the exception.
  const std::pair<long long, const char*> cases[] = {{2, "раза"}, {4, "раза"}, {5, "раз"},   {12, "раз"},
                                                      {22, "раза"}, {25, "раз"}, {102, "раза"}, {112, "раз"},
                                                      {122, "раза"}, {1003, "раза"}};
  for (const auto& [k, word] : cases) {
    // The sentence contains " в " earlier as well, in "измерять в течение", so the search has to
    // run from the end to find the one before the factor.
    const std::string text = IncreaseIntervalText(k), in = " в ";
    EXPECT_EQ(text.substr(text.rfind(in) + in.size()), std::to_string(k) + " " + word) << k;
  }
}

TEST(EditorOkRulesTest, ShowingAnInstructionAndPressingOkRebuildsIt) {
  // What the show rules recover is what OK turns back into the same record,
  // for every kind of instruction the editor makes.
  const InstrumentId id = ThirdModelTool(5, 0x601F, kMemoryFastGauge, 2);
  const EditorLayout L = MakeEditorLayout(id);
  std::vector<EditorEntries> made;
  EditorEntries e = Measuring(kTime, "5");
  // 3 hours at 5 s are 10800 / 5 = 2160 points, which loading can turn back into exactly 3 hours.
  e.NumPEd = "3";
  e.TimeUnitCb = editor::kHours;
  e.TermCb = e.RistCb = e.LMCb = true;
  e.TermIEd = "10";
  e.RistIEd = "20";
  // The vector holds copies, so each later entry is changed through back() after it has been
  // added.
  made.push_back(e);
  made.push_back(Measuring("до верхнего порога давления", "2"));
  made.back().PorogEd = "7";
  made.push_back(Measuring(kFull, "1/4"));
  made.back().GKCb = true;
  made.push_back(Waiting("нижнего порога температуры"));
  made.back().WaitPorogEd = "40";
  made.back().CheckPEd = "15";
  made.push_back(Waiting(kTime));
  made.back().VODayEd = "2";
  made.back().VOSecondEd = "30";
  for (const EditorEntries& entries : made) {
    const EditorOutcome first = ApplyEditor(entries, id, L);
    ASSERT_EQ(first.kind, EditorOutcome::Accepted) << first.message.text;
    // Records are compared with records, not entries with entries, because a stored duration may
    // be rounded: a wait of 366 days is kept as 15440 * 2048 s, 1280 s short.
    const EditorOutcome again = ApplyEditor(LoadEditor(first.record, L), id, L);
    ASSERT_EQ(again.kind, EditorOutcome::Accepted) << again.message.text;
    // Both buffers start as zeros, so a byte the encoder does not write cannot make them differ.
    std::array<uint8_t, 16> a{}, b{};
    EncodeInstruction(first.record, a, id);
    EncodeInstruction(again.record, b, id);
    EXPECT_EQ(a, b) << entries.ModeName(L);
  }
}

TEST(EditorOkRulesTest, RingMemoryMeasuresEndlesslyWhateverThePage) {
  const InstrumentId id = ThirdModelTool(6, 0x0003, kMemoryRing);
  const EditorLayout L = MakeEditorLayout(id);
  EditorEntries e = Waiting(kTime);  // the waiting page is not offered
  // The gauge and thermometer entries are read although the page is set to waiting.
  e.ManICb = "5";
  e.TermCb = true;
  e.TermIEd = "5";
  const EditorOutcome o = ApplyEditor(e, id, L);
  ASSERT_EQ(o.kind, EditorOutcome::Accepted) << o.message.text;
  // Flags 0 and the value 0xFFFF replace the timed wait that was entered; only the interval and
  // the channels, bits 0 and 1, come from the entries.
  EXPECT_EQ(o.record.flags, 0);
  EXPECT_EQ(o.record.value, 0xFFFF);
  EXPECT_EQ(o.record.period, 5);
  EXPECT_EQ(o.record.channelSet, 0x0003);
}

TEST(EditorSecondModelTest, LoadsAndAsksWhenTheIntervalIsLimited) {
  SecondModelId id;
  id.number = 77;
  // The second model has its own identification type, which selects other overloads of
  // MakeEditorLayout, LoadEditor and ApplyEditor.
  id.complex = true;
  const EditorLayout L = MakeEditorLayout(id);
  EXPECT_TRUE(L.secondModel && L.term && L.gk && L.lm && L.rashod);
  EXPECT_FALSE(L.rist || L.vlag || L.sti || L.noisePanel);

  SecondModelInstruction empty;
  const EditorEntries none = LoadEditor(empty, L);
  // An empty instruction opens the waiting page here, whereas the third model shows a measurement
  // until the memory is full.
  EXPECT_EQ(none.page, EditorPage::Wait);
  EXPECT_EQ(none.waitMode, kTime);

  // A flow meter at 300 s: the builder limits the divider and asks.
  EditorEntries e = Measuring(kTime, "300");
  e.RashodCb = true;
  e.NumPEd = "10";
  e.TimeUnitCb = editor::kHours;
  EditorOutcome o = ApplyEditor(e, id, L);
  ASSERT_EQ(o.kind, EditorOutcome::Question);
  EXPECT_EQ(o.message.caption, "Внимание!");
  EXPECT_EQ(o.message.buttons, MsgButtons::YesNo);
  EXPECT_EQ(o.message.text,
            "Значение интервала регистрации больше максимально возможного!\nУстановить интервал масимальным ?");
  // The outcome already carries the limited instruction while the question is still open, so
  // answering yes needs no second calculation.
  EXPECT_EQ(o.second.m, 255);
  // Yes reloads the editor from the limited instruction, whose OK then passes.
  const EditorEntries reloaded = LoadEditor(o.second, L);
  // The limited divider of 255 is now the gauge interval, so pressing OK again meets no limit.
  EXPECT_EQ(reloaded.ManICb, "255");
  EXPECT_TRUE(reloaded.RashodCb);
  EXPECT_EQ(ApplyEditor(reloaded, id, L).kind, EditorOutcome::Accepted);

  // A thermometer alone shows its base period in the thermometer edit.
  e = Measuring(kFull, "5");
  // The entries were built anew, so the flow meter checked above is no longer set.
  e.TermCb = true;
  // A decimal comma is accepted on entry, and the value comes back with a point. The gauge
  // interval 5 is twice this base period.
  e.TermIEd = "2,5";
  o = ApplyEditor(e, id, L);
  ASSERT_EQ(o.kind, EditorOutcome::Accepted);
  const EditorEntries shown = LoadEditor(o.second, L);
  EXPECT_EQ(shown.TermIEd, "2.5");
  EXPECT_EQ(shown.ManICb, "5");
  EXPECT_EQ(shown.workMode, kFull);
  EXPECT_EQ(ApplyEditor(Waiting(kTime), id, L).kind, EditorOutcome::Accepted);
  EditorEntries long_wait = Waiting(kTime);
  long_wait.VODayEd = "367";
  // The one-year limit on waiting carries the same text as for the third model.
  EXPECT_EQ(ApplyEditor(long_wait, id, L).message.text, "Период ожидания не должен превышать 1 года");
}

}  // namespace
}  // namespace qv
