// The calculation run on hand-made raw channels: each conversion of the table,
// averaging, limit and noise suppression, captions, positions and messages.
#include "data/channel_computation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "common/binary.h"
#include "data/channel_splitting.h"
#include "instrument/third_model.h"
#include "instrument/model_ids.h"
#include "sim/synth.h"
#include "support/fixtures.h"
#include "support/scripted_services.h"

namespace qv {
namespace {

using test::Words;

// Used both for the calibration file's path and for the number in the encoded characteristics; the
// run finds the file by it, so the two must agree.
constexpr uint32_t kNumber = 4321;

// Cuts the bytes into samples of `size` bytes and drops an incomplete tail. Eight bytes at size 4
// give two samples, which lie `period` ms apart from `start` on.
TPriborChanelFragment Frag(int16_t size, int64_t start, int32_t period, const std::vector<uint8_t>& bytes) {
  TPriborChanelFragment f(start, period, size);
  for (size_t i = 0; i + size <= bytes.size(); i += size) f.Append(bytes.data() + i);
  return f;
}

// Joins the samples of all the channel's fragments into one list, in fragment order; the borders
// between fragments are lost, so tests that care about them look at the series itself.
std::vector<double> Values(const TChanel& ch) {
  std::vector<double> out;
  for (int32_t i = 0; i < ch.series.Count(); ++i)
    for (int32_t k = 0; k < ch.series[i].Count(); ++k) out.push_back(ch.series[i].ValueAt(k));
  return out;
}

// Sets up an instrument with a calibration file in a temporary folder, encoded characteristics and
// empty raw slots. A test adds fragments to the slots, changes `params`, calls Run and reads
// `channels`. Slots, parameters, messages and results carry over from one Run to the next within a
// test.
class Calculation : public ::testing::Test {
 protected:
  void SetUp() override {
    cal = sim::MakeCalibration(ModelThird, kNumber, false, 1);
    WriteCalibration(cal.FileText());
    InstrumentId id;
    id.present = true;
    id.number = kNumber;
    id.version = 4;
    id.channels = 0x0003;  // with a fast thermometer: calibration kind 11
    id.extended = true;
    id.extVersion = 3;
    id.firmwareBuild = 2;
    id.firmwareRelease = 3;
    id.day = 1, id.month = 2, id.year = 2010;
    const auto bytes = EncodeCharacteristics(id);
    std::copy(bytes.begin(), bytes.end(), charBuf.begin());
    // Version 4, build 2 and mask 0x0003 repeat what the characteristics above say, so that slots
    // and identification describe the same instrument.
    raw = MakeThirdModelSlots(4, 2, 0x0003);
    ApplyChannelLabels(raw, params.PropChan.data());
  }

  // Overwrites the file, so a test can change the calibration between two runs; the next Run reads
  // the new text.
  void WriteCalibration(const std::string& text) {
    std::ofstream f(CTable::FilePath(dir.path().string(), kNumber), std::ios::binary | std::ios::trunc);
    f << text;
  }

  // Calculates from the fixture's current state. The source holds bare pointers to the fixture's
  // buffers, which outlive the call; the results land in `table` and `channels`.
  CalculationResult Run() {
    CalculationSource src;
    src.model = ModelThird;
    src.charBuf = charBuf.data();
    src.statusBuf = statusBuf.data();
    src.calibrationDir = dir.path().string();
    return RunCalculation(raw, src, params, table, channels, services.services());
  }

  // The slot must exist in the current set, since the pointer is dereferenced unchecked.
  TPriborChanel& Slot(int s) { return *raw.Slot(s); }

  test::TempDir dir;
  sim::SynthCalibration cal;
  std::array<uint8_t, 272> charBuf{};
  std::array<uint8_t, 1056> statusBuf{};
  RawChannelSet raw;
  CXQVLparams params;
  std::shared_ptr<CTable> table;
  // Indexed by display position, which for many channels is neither the slot nor the index in
  // PropChan.
  DisplayChannels channels;
  test::ScriptedServices services;
};

TEST_F(Calculation, ManometerThroughTheTableAndEmptyMemoryAsZero) {
  const auto codes = cal.Codes(12.5, 60.25);
  // Two samples of a code pair each: one made from 12.5 and 60.25, and one of erased memory, which
  // must read as 0 in both channels instead of going through the table.
  Slot(kSlotManometer).AddFragment(Frag(4, 1000, 1000, Words({codes[0], codes[1], 0xFFFF, 0xFFFF})));
  ASSERT_TRUE(Run().ok);
  const auto p = Values(*channels[kPosPressure]);
  const auto t = Values(*channels[kPosManometerTemperature]);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_NEAR(p[0], 12.5, cal.PressureTolerance());
  EXPECT_NEAR(t[0], 60.25, cal.TemperatureTolerance());
  EXPECT_EQ(p[1], 0.0);
  EXPECT_EQ(t[1], 0.0);
  EXPECT_EQ(channels[0]->series[0].start, 1000);
  EXPECT_EQ(channels[0]->series[0].period, 1000);
  EXPECT_EQ(channels[0]->series[0].Type(), kSampleF32);
}

TEST_F(Calculation, AveragingRestartsAtZeroForEveryFragment) {
  // Collar locator (kind 5): alpha = 2 / (N + 1); ГК (other): 2 / (N + 2).
  params.PropChan[5].averaging = 3;
  params.PropChan[3].averaging = 3;
  // Replaces the slot's default conversion, which splits a sample into maximum and minimum, with
  // the one that gives a single value; the channel then takes an ordinary position.
  Slot(kSlotCollarLocator) = TPriborChanel("Локатор муфт", "", kConvCollarLocator, 2);
  for (int k = 0; k < 2; ++k) {
    Slot(kSlotCollarLocator).AddFragment(Frag(2, k * 10000, 1000, Words({100, 100, 100})));
    Slot(kSlotGK).AddFragment(Frag(2, k * 10000, 1000, Words({100, 100})));
  }
  ASSERT_TRUE(Run().ok);
  // ГК is slot 2 and the collar locator slot 4: positions 2 and 3.
  const auto gk = Values(*channels[2]);
  const auto lm = Values(*channels[3]);
  // Each step moves the average by alpha towards the sample, starting from 0. With N = 3 alpha is
  // 0.5 here: 50, 75, 87.5; for ГК it is 0.4: 40, then 40 + 0.4 * 60 = 64. The second fragment
  // begins at 0 again.
  const std::vector<double> lmExpected = {50, 75, 87.5, 50, 75, 87.5};
  const std::vector<double> gkExpected = {40, 64, 40, 64};
  ASSERT_EQ(lm.size(), lmExpected.size());
  for (size_t i = 0; i < lm.size(); ++i) EXPECT_NEAR(lm[i], lmExpected[i], 1e-4);
  ASSERT_EQ(gk.size(), gkExpected.size());
  for (size_t i = 0; i < gk.size(); ++i) EXPECT_NEAR(gk[i], gkExpected[i], 1e-4);
}

TEST_F(Calculation, LinearChannelsAndAMissingSection) {
  params.PropChan[6].scale = 2;  // resistivity
  params.PropChan[7].scale = 0;  // moisture: 0 counts as 1
  Slot(kSlotResistivity).AddFragment(Frag(2, 0, 1000, Words({100})));
  Slot(kSlotMoisture).AddFragment(Frag(2, 0, 1000, Words({1000})));
  Slot(kSlotSTI).AddFragment(Frag(2, 0, 1000, Words({50})));
  ASSERT_TRUE(Run().ok);
  // The scale multiplies the finished value, offset included, and not just the code.
  EXPECT_NEAR(Values(*channels[2])[0], (100 * cal.ristK + cal.ristB) * 2, 1e-4);
  EXPECT_NEAR(Values(*channels[3])[0], 1000 * cal.vlagK + cal.vlagB, 1e-4);
  EXPECT_NEAR(Values(*channels[4])[0], 50 * cal.stiK + cal.stiB, 1e-4);

  // Without the sections the channels read the visibly impossible constants.
  std::string text = cal.FileText();
  // Cuts the text from this section to its end, so the sections that follow it go too; that is why
  // all three channels fall back to constants below.
  text = text.substr(0, text.find("[rist]"));
  WriteCalibration(text);
  ASSERT_TRUE(Run().ok);
  // The user's scale of 2 still applies to the fallback constant.
  EXPECT_NEAR(Values(*channels[2])[0], -1111 * 2, 1e-3);
  EXPECT_NEAR(Values(*channels[3])[0], -2222, 1e-3);
  EXPECT_NEAR(Values(*channels[4])[0], -3333, 1e-3);
}

TEST_F(Calculation, LowerLimitNoiseBandAndSupplyVoltage) {
  params.PropChan[8].lowerLimitOn = 1;  // supply voltage
  params.PropChan[8].lowerLimit = 0.5f;
  params.PropChan[5].noiseOn = 1;       // collar locator
  params.PropChan[5].noiseCentre = 512;
  params.PropChan[5].noiseHalfWidth = -10;  // a negative width swaps the band
  // One byte per sample, converted as code * 10 / 256: 128 gives 5 V and 5 gives about 0.195 V.
  Slot(kSlotSupplyVoltage).AddFragment(Frag(1, 0, 60000, {128, 5, 255}));
  Slot(kSlotCollarLocator) = TPriborChanel("Локатор муфт", "", kConvCollarLocator, 2);
  Slot(kSlotCollarLocator).AddFragment(Frag(2, 0, 1000, Words({505, 523, 502, 522, 400})));
  ASSERT_TRUE(Run().ok);
  // Slots 4 and 7: positions 2 and 3.
  const auto lm = Values(*channels[2]);
  const auto u = Values(*channels[3]);
  // The band is 512 ± 10 with both edges inside: 502, 505 and 522 become the centre, while 523 and
  // 400 pass unchanged.
  const std::vector<double> lmExpected = {512, 523, 512, 512, 400};
  ASSERT_EQ(lm.size(), lmExpected.size());
  for (size_t i = 0; i < lm.size(); ++i) EXPECT_FLOAT_EQ(lm[i], lmExpected[i]);
  ASSERT_EQ(u.size(), 3u);
  EXPECT_FLOAT_EQ(u[0], 5.0f);
  EXPECT_FLOAT_EQ(u[1], 0.5f);  // 0.195 V raised to the limit
  EXPECT_FLOAT_EQ(u[2], 255 * 10.0f / 256);
}

TEST_F(Calculation, CollarLocatorMaximumAndMinimum) {
  params.PropChan[23].noiseOn = 1;  // the maximum's own band
  params.PropChan[23].noiseCentre = 20;
  params.PropChan[23].noiseHalfWidth = 1;
  params.PropChan[24].lowerLimitOn = 1;  // the minimum's own limit
  params.PropChan[24].lowerLimit = 8;
  // Bytes: minimum, maximum.
  Slot(kSlotCollarLocator).AddFragment(Frag(2, 0, 1000, {10, 4, 5, 30, 9, 19, 40, 3}));
  ASSERT_TRUE(Run().ok);
  ASSERT_NE(channels[kPosCollarMax], nullptr);
  const auto mx = Values(*channels[kPosCollarMax]);
  const auto mn = Values(*channels[kPosCollarMin]);
  // (10, 4) first: both 7; (5, 30); (9, 19) with 19 in the maximum's band;
  // (40, 3) maximum below minimum: the previous pair again.
  const std::vector<double> mxExpected = {7, 30, 20, 20};
  // The 7 of the first pair is the mean of 10 and 4. The limit of 8 then lifts the minima 7 and 5,
  // while 9 stays. In the maximum channel the band 19..21 touches just the 19, which becomes 20.
  const std::vector<double> mnExpected = {8, 8, 9, 9};
  EXPECT_EQ(mx, mxExpected);
  EXPECT_EQ(mn, mnExpected);
  EXPECT_EQ(channels[kPosCollarMax]->caption, "maxЛМ");
  EXPECT_EQ(channels[kPosCollarMin]->caption, "minЛМ");
  EXPECT_EQ(channels[kPosCollarMin]->number, 24);

  // Kind 24 decodes both bytes first.
  const struct {
    uint8_t f;
    int v;
  } coded[] = {{0x00, 512}, {0x3F, 575}, {0x40, 448}, {0x7F, 511}, {0x81, 520}, {0xBF, 1016},
               {0xC0, 0}, {0xFF, 504}};
  // The two top bits select the range and the low six bits v the place in it: 00 gives 512 + v, 01
  // gives 448 + v, 10 gives 512 + 8v and 11 gives 8v. So 0xBF with v = 63 is 512 + 504 = 1016.
  // Values near 512 keep steps of 1, those further out steps of 8.
  for (const auto& c : coded) {
    EXPECT_EQ(DecodeCollarByte(c.f), c.v) << std::hex << int(c.f);
    EXPECT_EQ(DecodeCollarByte(sim::EncodeCollarByte(c.v)), c.v);
  }
  raw.Slot(kSlotCollarLocator)->ConvKind = kConvCollarMaxMinCoded;
  // Removes the eight bytes added above; the new fragment would otherwise follow them in the
  // series.
  raw.Slot(kSlotCollarLocator)->Clear();
  raw.Slot(kSlotCollarLocator)->AddFragment(Frag(2, 0, 1000, {0x40, 0x81}));
  // Band and limit are switched off so that the decoded values show unchanged: 0x40 is the minimum
  // 448, 0x81 the maximum 520.
  params.PropChan[23].noiseOn = 0;
  params.PropChan[24].lowerLimitOn = 0;
  ASSERT_TRUE(Run().ok);
  EXPECT_EQ(Values(*channels[kPosCollarMax]), std::vector<double>{520});
  EXPECT_EQ(Values(*channels[kPosCollarMin]), std::vector<double>{448});
}

TEST_F(Calculation, FlowmeterStartsWithTwoZeros) {
  const struct {
    int n;
    std::vector<double> expected;
  } cases[] = {{1, {0, 0, 70, 80}}, {2, {0, 0, 35, 57.5}}};
  // The first two samples, 50 and 60, are replaced by zeros. N = 1 leaves the rest as they are; N
  // = 2 averages with alpha 0.5 from 0: 35, then 35 + 0.5 * 45 = 57.5.
  for (const auto& c : cases) {
    params.PropChan[4].averaging = c.n;
    Slot(kSlotFlowmeter).Clear();
    Slot(kSlotFlowmeter).AddFragment(Frag(1, 0, 1000, {50, 60, 70, 80}));
    ASSERT_TRUE(Run().ok);
    EXPECT_EQ(Values(*channels[2]), c.expected) << c.n;
  }
}

TEST_F(Calculation, NoiseMeterValuesAndTheMastersBand) {
  // The fixture's slots are replaced by those of an instrument with a noise meter, so the labels
  // have to be applied again to the new set.
  raw = MakeThirdModelSlots(5, 1, 0x1001);
  ApplyChannelLabels(raw, params.PropChan.data());
  params.PropChan[16].lowerLimitOn = 1;
  params.PropChan[16].lowerLimit = 1.0f;  // applies to the six others, not to F31.5 itself
  params.PropChan[17].scale = 2;
  params.PropChan[18].averaging = 3;
  // One sample of 14 bytes holds seven words, one for each of the positions 16 to 22.
  Slot(kSlotNoiseMeter).AddFragment(Frag(14, 0, 250, Words({13107, 13107, 65535, 0, 65535, 6553, 65535})));
  ASSERT_TRUE(Run().ok);
  // A word w reads w * 5 / 65535, so 13107 is 1.0. Scale 2 makes the second 2.0, averaging over 3
  // halves the third from 5 to 2.5, and the limit lifts 0 and 6553 (just under 0.5) to 1.0.
  const double expected[7] = {1.0 * 13107 * 5 / 65535, 2.0, 2.5, 1.0, 5.0, 1.0, 5.0};
  EXPECT_NEAR(Values(*channels[16])[0], expected[0], 1e-5);
  for (int k = 1; k < 7; ++k) EXPECT_NEAR(Values(*channels[16 + k])[0], expected[k], 1e-5) << k;
  EXPECT_EQ(channels[22]->caption, "Шум СК,V");
  EXPECT_EQ(channels[22]->number, 22);
  // The noise meter has fixed positions and takes none of those handed out from 2 up.
  EXPECT_EQ(channels[2], nullptr);
}

TEST_F(Calculation, RawCodesKeepTheCodes) {
  params.RawCodes = true;
  params.PropChan[0].averaging = 5;  // not applied to codes
  Slot(kSlotManometer).AddFragment(Frag(4, 0, 1000, Words({1234, 4321})));
  Slot(kSlotCollarLocator).AddFragment(Frag(2, 0, 1000, Words({0x0A04})));
  Slot(kSlotSupplyVoltage).AddFragment(Frag(1, 0, 1000, {200}));
  ASSERT_TRUE(Run().ok);
  // The code pair is still divided between the pressure and temperature positions, but skips the
  // table.
  EXPECT_EQ(Values(*channels[0]), std::vector<double>{1234});
  EXPECT_EQ(Values(*channels[1]), std::vector<double>{4321});
  // The sample type follows the width of the raw sample, here a word and below a byte, instead of
  // the usual float.
  EXPECT_EQ(channels[kPosCollarMax]->series[0].Type(), kSampleU16);
  // Maximum and minimum both carry the whole word; it is not split into its two bytes.
  EXPECT_EQ(Values(*channels[kPosCollarMax]), std::vector<double>{0x0A04});
  EXPECT_EQ(Values(*channels[kPosCollarMin]), std::vector<double>{0x0A04});
  EXPECT_EQ(channels[2]->series[0].Type(), kSampleU8);
  EXPECT_EQ(Values(*channels[2]), std::vector<double>{200});
}

TEST_F(Calculation, PositionsCaptionsAndTheChannelsKept) {
  // Channels left from before the run, at positions the calculation treats differently: some must
  // outlive it, the others must be gone afterwards.
  channels[kPosSpeed] = std::make_unique<TChanel>();
  channels[kPosSpeed]->caption = "V,м/ч";
  channels[kPosDepth] = std::make_unique<TChanel>();
  channels[kPosMagneticMarks] = std::make_unique<TChanel>();
  channels[30] = std::make_unique<TChanel>();
  Slot(kSlotManometer).AddFragment(Frag(4, 0, 1000, Words({1000, 1000})));
  Slot(kSlotFastThermometer).AddFragment(Frag(2, 0, 1000, Words({30000})));
  Slot(kSlotMoisture).AddFragment(Frag(2, 0, 1000, Words({1})));
  Slot(kSlotSTI).AddFragment(Frag(2, 0, 1000, Words({1})));
  ASSERT_TRUE(Run().ok);
  // Single-valued channels take positions from 2 up, counting only those computed.
  EXPECT_EQ(channels[2]->text, "Малоинерционный термометр");
  EXPECT_EQ(channels[2]->caption, "T,°C");
  EXPECT_EQ(channels[2]->number, 2);
  EXPECT_EQ(channels[2]->ComponentName(), "Chanel2Mi");
  EXPECT_TRUE(channels[2]->checked);
  EXPECT_NEAR(Values(*channels[2])[0], cal.FastValue(30000), 1e-4);
  EXPECT_EQ(channels[3]->text, "Влагомер");
  EXPECT_EQ(channels[3]->caption, "Влаг");
  // The number is the index of the channel's PropChan record, 7 for moisture, and not its
  // position, which is 3 here.
  EXPECT_EQ(channels[3]->number, 7);
  EXPECT_EQ(channels[4]->text, "СТИ");
  EXPECT_EQ(channels[5], nullptr);
  EXPECT_EQ(channels[0]->caption, "P,МПа");
  EXPECT_EQ(channels[1]->text, "Температура манометра");
  EXPECT_EQ(channels[1]->number, 1);
  // 13 and 15 come from the depth log and stay; everything else is rebuilt.
  ASSERT_NE(channels[kPosSpeed], nullptr);
  EXPECT_EQ(channels[kPosSpeed]->caption, "V,м/ч");
  EXPECT_NE(channels[kPosMagneticMarks], nullptr);
  EXPECT_EQ(channels[kPosDepth], nullptr);
  EXPECT_EQ(channels[30], nullptr);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->Variant(), 11);

  const auto st = services.status.statuses();
  ASSERT_GE(st.size(), 4u);
  EXPECT_EQ(st[0].second, kCalcStatusText);
  EXPECT_EQ(st[1].second, "0 %");
  EXPECT_EQ(services.status.last(1), kCalcDoneText);
  EXPECT_EQ(services.status.last(2), "100 %");
  bool saw = false;
  // In whole numbers 9 * 95 / 10 is 85, plus 5 gives "90 %": the run reports progress on the way
  // and not just its two ends.
  for (const auto& s : st) saw |= s.second == std::to_string(9 * 95 / 10 + 5) + " %";
  EXPECT_TRUE(saw);
}

TEST_F(Calculation, MessagesOfTheRun) {
  // No fragment anywhere.
  EXPECT_FALSE(Run().ok);
  ASSERT_EQ(services.notifier.messages().size(), 1u);
  EXPECT_EQ(services.notifier.messages()[0].request.caption, "Сбой");
  EXPECT_EQ(services.notifier.messages()[0].request.text, "Нет измерений");
  EXPECT_EQ(services.notifier.messages()[0].request.icon, MsgIcon::Error);
  EXPECT_EQ(services.status.last(1), kCalcDoneText);
  // The notifier keeps collecting messages, so it is emptied before each further run whose
  // messages are counted.
  services.notifier.Clear();

  // Channels whose records cannot be found are skipped with a message; the
  // others are computed.
  Slot(kSlotManometer).AddFragment(Frag(4, 0, 1000, Words({1000, 1000})));
  Slot(kSlotGK).AddFragment(Frag(2, 0, 1000, Words({5})));
  Slot(kSlotCollarLocator).AddFragment(Frag(2, 0, 1000, {1, 2}));
  // A slot finds its parameters by full name, so renaming the record is enough to lose it.
  params.PropChan[3].SetFullName("Гамма");                       // no record named "ГК"
  params.PropChan[24].SetFullName("Минимум");                   // the slave's name is gone
  EXPECT_TRUE(Run().ok);
  auto msgs = services.notifier.messages();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0].request.caption, "Ошибка в программе");
  EXPECT_EQ(msgs[0].request.icon, MsgIcon::Information);
  EXPECT_EQ(msgs[0].request.text, "Нет канала ГК");
  EXPECT_EQ(msgs[1].request.text, "Нет подчиненного канала Локатор муфт - Минимум");
  ASSERT_NE(channels[0], nullptr);
  EXPECT_EQ(Values(*channels[0]).size(), 1u);
  ASSERT_NE(channels[2], nullptr);
  // The channel without a record still takes its position, but with number -1 and no data, so code
  // that uses the number as an index must check it first.
  EXPECT_EQ(channels[2]->number, -1);
  EXPECT_EQ(channels[2]->series.Count(), 0);
  services.notifier.Clear();

  // More than 15 slaves.
  params.PropChan[3].SetFullName("ГК");
  params.PropChan[24].SetFullName("Локатор муфт - Минимум");
  params.PropChan[23].SetFullName("Х");
  // Moves the master's name from record 23 to 2 and the slave's to 18. They are now 18 - 2 = 16
  // records apart, one beyond the fifteen allowed, although there is still just one slave.
  params.PropChan[2].SetFullName("Локатор муфт - Максимум");
  params.PropChan[18].SetFullName("Локатор муфт - Минимум");
  params.PropChan[24].SetFullName("");
  EXPECT_TRUE(Run().ok);
  msgs = services.notifier.messages();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].request.text, "Слишком много подчиненных каналов у канала Локатор муфт - Максимум");
  services.notifier.Clear();

  // A calibration file that cannot be opened: the build text, no channel.
  std::filesystem::remove(CTable::FilePath(dir.path().string(), kNumber));
  EXPECT_FALSE(Run().ok);
  msgs = services.notifier.messages();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].request.caption, "Сбой");
  // rfind with position 0 tests for a prefix; what follows the first line is left open.
  EXPECT_EQ(msgs[0].request.text.rfind("Ошибка при открытии файла\n", 0), 0u) << msgs[0].request.text;
  // The failed run also drops the table and channels of the previous one, so old results cannot
  // pass for new.
  EXPECT_EQ(table, nullptr);
  EXPECT_EQ(channels[0], nullptr);
  EXPECT_EQ(services.status.last(1), kCalcDoneText);
}

TEST_F(Calculation, LongFragmentsBecomeConsecutiveSeries) {
  // A series fragment holds at most 1,000,000 samples: a longer raw fragment
  // continues in the next one without a gap, with the averaging carried on.
  const int32_t n = 2'500'003;
  std::vector<uint8_t> bytes(static_cast<size_t>(n) * 2);
  // The code tells the sample's index modulo 1000, so a sample lost or doubled at a border between
  // series would shift the values checked below.
  for (int32_t i = 0; i < n; ++i) PutU16(bytes.data() + 2 * i, static_cast<uint16_t>(i % 1000));
  Slot(kSlotGK).AddFragment(Frag(2, 500, 250, bytes));
  ASSERT_TRUE(Run().ok);
  const TChanel& gk = *channels[2];
  ASSERT_EQ(gk.series.Count(), 3);
  EXPECT_EQ(gk.series[0].Count(), 1'000'000);
  EXPECT_EQ(gk.series[2].Count(), 500'003);
  // The start follows from the samples before it: 1,000,000 at 250 ms after 500.
  EXPECT_EQ(gk.series[1].start, 500 + 1'000'000LL * 250);
  EXPECT_EQ(gk.series[2].start, 500 + 2'000'000LL * 250);
  EXPECT_EQ(gk.series[2].ValueAt(0), 0);  // sample 2,000,000
  EXPECT_EQ(gk.series[1].ValueAt(7), 7);
  EXPECT_EQ(gk.series.ValidCount(), 3);
}

TEST_F(Calculation, SeriesSortByStartKeepsRecordingOrderOfEqualStarts) {
  // The instrument's clock was set back: passes out of time order, two at the
  // same start.
  Slot(kSlotManometer).AddFragment(Frag(4, 9000, 1000, Words({1000, 1000})));
  Slot(kSlotManometer).AddFragment(Frag(4, 2000, 1000, Words({2000, 2000})));
  // Two samples instead of one, so that the sample count tells the two fragments with equal starts
  // apart after sorting.
  Slot(kSlotManometer).AddFragment(Frag(4, 2000, 1000, Words({3000, 3000, 3000, 3000})));
  ASSERT_TRUE(Run().ok);
  TYTFragmentList list = channels[0]->series;  // a view's shared copy
  // Copying the list shares the fragments instead of duplicating their samples; sorting the copy
  // changes just its own order.
  EXPECT_EQ(list[0].References(), 2);
  list.SortByStart(1);
  EXPECT_EQ(list[0].start, 2000);
  EXPECT_EQ(list[0].Count(), 1);
  EXPECT_EQ(list[1].Count(), 2);
  EXPECT_EQ(list[2].start, 9000);
  // The computation's own list keeps recording order.
  EXPECT_EQ(channels[0]->series[0].start, 9000);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// A copy of a fragment's data that stays valid when the next run rebuilds the channels it came
// from.
struct Fragment {
  int64_t start, period;
  std::vector<double> values;
};
// Keeps the fragment borders that Values loses, including fragments that have a start and a period
// but no samples.
std::vector<Fragment> Fragments(const TChanel& ch) {
  std::vector<Fragment> out;
  for (int32_t i = 0; i < ch.series.ValidCount(); ++i) {
    const TYTFragment& f = ch.series[i];
    Fragment g{f.start, f.period, {}};
    for (int32_t k = 0; k < f.Count(); ++k) g.values.push_back(f.ValueAt(k));
    out.push_back(g);
  }
  return out;
}

TEST_F(Calculation, AScopeComputesOnlyWhatIsReadAndTheSameValues) {
  // Pressure averaged over 3 samples: a fragment cut short must still start
  // its average at its first sample.
  params.PropChan[0].averaging = 3;
  std::vector<uint8_t> codes;
  for (int i = 0; i < 10; ++i) {
    // Pressure and temperature rise with each sample, so a value taken from the wrong place would
    // not match.
    const auto c = cal.Codes(10 + i, 40 + i);
    const auto w = Words({c[0], c[1]});
    codes.insert(codes.end(), w.begin(), w.end());
  }
  Slot(kSlotManometer).AddFragment(Frag(4, 1000, 1000, codes));     // 1 .. 11 s
  Slot(kSlotManometer).AddFragment(Frag(4, 20000, 1000, codes));    // 20 .. 30 s
  Slot(kSlotManometer).AddFragment(Frag(4, 40000, 2000, codes));    // 40 .. 60 s, every 2 s
  Slot(kSlotFastThermometer).AddFragment(Frag(2, 1000, 1000, Words({30000, 30100, 30200})));
  Slot(kSlotMoisture).AddFragment(Frag(2, 20000, 500, Words({1, 2, 3, 4, 5, 6, 7, 8})));
  ASSERT_TRUE(Run().ok);
  // The whole calculation is copied first as the reference, because the runs below write into the
  // same `channels`.
  std::array<std::vector<Fragment>, kChannelCount> full;
  for (int p = 0; p < kChannelCount; ++p)
    if (channels[p]) full[p] = Fragments(*channels[p]);

  // Read only [21.5 s, 25.5 s): the first fragments keep their place and
  // period without samples, the second converts up to the sample at 25 s,
  // the third (after the interval) is read nowhere either.
  CalculationScope scope;
  scope.bounded = true;
  scope.from = 21500;
  scope.to = 25500;
  CalculationSource src;
  src.model = ModelThird;
  src.charBuf = charBuf.data();
  src.statusBuf = statusBuf.data();
  src.calibrationDir = dir.path().string();
  ASSERT_TRUE(RunCalculation(raw, src, params, table, channels, services.services(), scope).ok);
  for (int p : {kPosPressure, kPosManometerTemperature, 2, 3}) {
    SCOPED_TRACE(p);
    ASSERT_NE(channels[p], nullptr);
    const auto got = Fragments(*channels[p]);
    ASSERT_EQ(got.size(), full[p].size());
    for (size_t f = 0; f < got.size(); ++f) {
      EXPECT_EQ(got[f].start, full[p][f].start);
      EXPECT_EQ(got[f].period, full[p][f].period);
      // True when the fragment overlaps the half-open interval: it starts before `to` and ends
      // after `from`. The first fragment ends at 11 s and the third starts at 40 s, so both stay
      // empty.
      const bool read = got[f].start < scope.to &&
                        got[f].start + static_cast<int64_t>(full[p][f].values.size()) * got[f].period > scope.from;
      // Counts from the fragment's first sample, not from `from`, because the average needs what
      // came before. For the second pressure fragment (25499 - 20000) / 1000 + 1 = 6; moisture
      // would give 11 and is held to its 8 samples.
      const size_t kept = read ? std::min<size_t>(full[p][f].values.size(),
                                                  static_cast<size_t>((scope.to - 1 - got[f].start) / got[f].period + 1))
                               : 0;
      ASSERT_EQ(got[f].values.size(), kept) << "fragment " << f;
      // Exact equality is intended: the shortened run must go through the same steps as the whole
      // one.
      for (size_t k = 0; k < kept; ++k) EXPECT_EQ(got[f].values[k], full[p][f].values[k]);
    }
  }
  EXPECT_EQ(channels[kPosPressure]->series[1].Count(), 6);  // 20 .. 25 s

  // Only the moisture meter's number: the other channels are not computed,
  // and it keeps the position it has in the whole calculation.
  CalculationScope only;
  const int moisture = channels[3]->number;
  // The predicate gets the channel's number, not its position. The number is captured by value,
  // since the run replaces the channel it was read from.
  only.wants = [moisture](int number) { return number == moisture; };
  ASSERT_TRUE(RunCalculation(raw, src, params, table, channels, services.services(), only).ok);
  EXPECT_EQ(channels[kPosPressure], nullptr);
  EXPECT_EQ(channels[kPosManometerTemperature], nullptr);
  EXPECT_EQ(channels[2], nullptr);
  // Still at position 3, although the fast thermometer that holds position 2 was not computed.
  ASSERT_NE(channels[3], nullptr);
  EXPECT_EQ(channels[3]->number, moisture);
  ASSERT_EQ(Fragments(*channels[3]).size(), 1u);
  EXPECT_EQ(Fragments(*channels[3])[0].values, full[3][0].values);
}

}  // namespace
}  // namespace qv
