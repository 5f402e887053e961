#include "calibration/calibration_table.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "common/binary.h"
#include "common/last_error.h"
#include "data/calibration_files.h"
#include "calibration/profile_reader.h"
#include "support/scripted_services.h"

namespace qv {
namespace {

using test::CalibrationText;
using test::CalibrationTextOptions;
using test::TempDir;

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

class CalibrationFileTest : public ::testing::Test {
 protected:
  CTable Table(uint32_t number, const std::string& text, int variant = calib::kFile) {
    WriteText(CTable::FilePath(dir.path().string(), number), text);
    return CTable(number, variant, {}, dir.path().string());
  }
  TempDir dir;
};

TEST_F(CalibrationFileTest, BothLayoutsAreReadInTheirOrder) {
  for (bool five : {true, false}) {
    for (bool crlf : {false, true}) {
      SCOPED_TRACE(std::string(five ? "five" : "four") + (crlf ? " crlf" : " lf"));
      const auto a = five ? test::FiveColumnCoefficients() : test::FourColumnCoefficients(0.25);
      CalibrationTextOptions o;
      o.pressureOffset = 0.05;
      o.temperatureOffset = -0.1;
      o.crlf = crlf;
      CTable t = Table(101, CalibrationText(five, a, o));
      EXPECT_EQ(t.FiveColumn(), five);
      EXPECT_DOUBLE_EQ(t.PressureOffset(), 0.05);
      EXPECT_DOUBLE_EQ(t.TemperatureOffset(), -0.1);
      const int used = five ? 65 : 64;
      for (int i = 0; i < used; ++i) EXPECT_DOUBLE_EQ(t.Coefficients()[i], a[i]) << "A[" << i << "]";
    }
  }
}

TEST_F(CalibrationFileTest, OffsetLinesWithoutEqualsSignLeaveZero) {
  const std::string text = "no offset here\nnor here\n\n" +
                           CalibrationText(true, test::FiveColumnCoefficients()).substr(
                               CalibrationText(true, test::FiveColumnCoefficients()).find("0 0 0 0"));
  CTable t = Table(7, text);
  EXPECT_EQ(t.PressureOffset(), 0);
  EXPECT_EQ(t.TemperatureOffset(), 0);
  EXPECT_TRUE(t.FiveColumn());
  EXPECT_DOUBLE_EQ(t.Coefficients()[64], -15);
}

// A calibration's codes for a physical pair convert back to that pair.
TEST_F(CalibrationFileTest, CodesForPressureAndTemperatureInvertTheConversion) {
  for (bool five : {true, false}) {
    SCOPED_TRACE(five ? "five-column" : "four-column");
    CalibrationTextOptions o;
    o.pressureOffset = 0.05;
    o.temperatureOffset = -0.1;
    CTable t = Table(five ? 501 : 502, CalibrationText(five, five ? test::FiveColumnCoefficients()
                                                                  : test::FourColumnCoefficients(),
                                                      o));
    for (double p = 0.5; p <= 38; p += 2.5) {
      for (double temp = -10; temp <= 100; temp += 11) {
        // Instruction thresholds: within the 0.1 the bisection stops at.
        const uint16_t pc = t.CodeForPressure(p, temp);
        const uint16_t tc = t.CodeForTemperature(temp, p);
        PressureTemperature back = t.Convert(pc, tc);
        EXPECT_NEAR(back.p, p, 0.11) << p << " MPa " << temp << " °C";
        EXPECT_NEAR(back.t, temp, 0.11) << p << " MPa " << temp << " °C";
        // The nearest codes: within a code's step.
        auto codes = t.CodesFor(p, temp);
        back = t.Convert(codes.first, codes.second);
        EXPECT_NEAR(back.p, p, 0.002) << p << " MPa " << temp << " °C";
        EXPECT_NEAR(back.t, temp, 0.003) << p << " MPa " << temp << " °C";
      }
    }
  }
}

// Thresholds are written into the instrument as codes and read back from it:
// a pressure threshold is the pressure polynomials at T = 40 plus the
// pressure offset, rounded; a temperature threshold the temperature
// polynomials at P = 0 plus the temperature offset and 0.1, truncated. The
// offsets only shift the result; they do not move the 40 °C or the 0 MPa.
TEST_F(CalibrationFileTest, ThresholdsTakeTheOffsetsOnTheResultOnly) {
  const double pOffset = 5.0, tOffset = 0.4;
  CTable t = Table(77, CalibrationText(true, test::FiveColumnCoefficients(), test::Offsets(pOffset, tOffset)));
  // The polynomials of FiveColumnCoefficients at T = 40 and at p = 0.
  auto pressureAt40 = [](double c) { return 2e-10 * c * c + (0.0006 + 1e-7 * 40) * c + (-0.5 + 0.002 * 40); };
  auto temperatureAt0 = [](double c) { return 1e-11 * c * c + 0.002 * c - 15; };
  int pressureWrong = 0, temperatureWrong = 0;
  for (uint32_t code = 0; code <= 0xFFFF; ++code) {
    pressureWrong += t.PressureOfCodeAt40(code) != std::lround(pressureAt40(code) + pOffset);
    temperatureWrong +=
        t.TemperatureOfCodeAtZeroPressure(code) != static_cast<int>(std::trunc(temperatureAt0(code) + tOffset + 0.1));
  }
  EXPECT_EQ(pressureWrong, 0);
  EXPECT_EQ(temperatureWrong, 0);

  // Writing: the code whose threshold value lies within 0.1 of the asked
  // one, so that it reads back as asked.
  for (int mpa : {6, 12, 25, 44}) {  // the range of this calibration with its offset
    const uint16_t code = t.CodeForPressureThreshold(mpa);
    EXPECT_NEAR(pressureAt40(code) + pOffset, mpa, 0.1) << mpa;
    EXPECT_EQ(t.PressureOfCodeAt40(code), mpa);
  }
  for (int c : {0, 20, 50, 100}) {
    const uint16_t code = t.CodeForTemperatureThreshold(c);
    EXPECT_NEAR(temperatureAt0(code) + tOffset, c, 0.1) << c;
    EXPECT_EQ(t.TemperatureOfCodeAtZeroPressure(code), c);
  }
}

TEST_F(CalibrationFileTest, FourColumnTableChoiceFollowsTheSwitchPoint) {
  // The table at or below 10 MPa reads 1 MPa more than the one above it.
  CTable shifted = Table(9, CalibrationText(false, test::FourColumnCoefficients(1.0)));
  CTable plain = Table(10, CalibrationText(false, test::FourColumnCoefficients(0.0)));
  const uint16_t tc = plain.CodeForTemperature(20, 5, 0);
  const uint16_t low = plain.CodeForPressure(5, 20, 0);
  const uint16_t high = plain.CodeForPressure(30, 20, 0);
  EXPECT_NEAR(shifted.Convert(low, tc).p, plain.Convert(low, tc).p + 1.0, 0.01);
  EXPECT_NEAR(shifted.Convert(high, tc).p, plain.Convert(high, tc).p, 0.01);
  EXPECT_EQ(shifted.SwitchPoint(), 10);
}

TEST_F(CalibrationFileTest, EmptyMemoryCodesGiveZero) {
  CTable t = Table(11, CalibrationText(true, test::FiveColumnCoefficients(), test::Offsets(0.05, -0.1)));
  PressureTemperature r = t.Convert(0xFFFF, 0xFFFF);
  EXPECT_EQ(r.p, 0);
  EXPECT_EQ(r.t, 0);
  EXPECT_NE(t.Convert(0xFFFF, 0xFFFE).t, 0);
  // The first model's file variant has 12-bit codes.
  CTable twelve = Table(1200, CalibrationText(true, test::FiveColumnCoefficients()), calib::kFirstModelFile);
  r = twelve.Convert(0xFFFF, 0x0FFF);
  EXPECT_EQ(r.p, 0);
  EXPECT_EQ(r.t, 0);
}

TEST_F(CalibrationFileTest, NonConvergingIterationGivesTheMeanOfTheLastTwoEstimates) {
  // T = -p and P = -T + 10: every round adds 10 MPa and never settles.
  test::Coefficients a{};
  a[10 + 5 * 4 + 3] = -1;                        // c4 = -p
  a[35 + 5 * 4 + 3] = -1, a[35 + 5 * 4 + 4] = 10;  // d4 = -T + 10
  CTable t = Table(12, CalibrationText(true, a, test::Offsets(0.5, 0.25)));
  // The iteration starts at the switch point, 10 MPa; 1001 rounds end at
  // 10020 with 10010 before it.
  const PressureTemperature r = t.Convert(100, 100);
  EXPECT_DOUBLE_EQ(r.p, 10015 + 0.5);
  EXPECT_DOUBLE_EQ(r.t, -10010 + 0.25);
}

TEST_F(CalibrationFileTest, RangesOfBothLayouts) {
  struct Case {
    bool five;
    test::Coefficients a;
    double tMin, tMax;
  };
  test::Coefficients hot = test::FiveColumnCoefficients();
  hot[4] = -50;  // below -40: -50 * 0.001 - 40
  hot[9] = 150 - 0.002 * 0xFFFE;  // above 120: 150 * 0.001 + 120
  const Case cases[] = {
      {true, test::FiveColumnCoefficients(), -15, 0.002 * 0xFFFE - 15},
      {false, test::FourColumnCoefficients(), -15, 0.002 * 0xFFFE - 15},
      {true, hot, -40.05, 120.15},
  };
  int n = 20;
  for (const auto& c : cases) {
    CTable t = Table(n++, CalibrationText(c.five, c.a));
    const CalibrationRanges r = t.Ranges();
    EXPECT_EQ(r.maxPressure, 40);
    EXPECT_NEAR(r.tMin, c.tMin, 1e-9);
    EXPECT_NEAR(r.tMax, c.tMax, 1e-9);
    EXPECT_EQ(t.SwitchPoint(), 10);
  }
}

TEST_F(CalibrationFileTest, FirstModelFileRangesScanTheCodeGridAndSetTheSwitchPoint) {
  // 12-bit codes: T = -20 + 0.04 c, P = 0.02 c (up to 81.9 MPa): the switch point is 60 / 4 + 1.
  test::Coefficients a{};
  a[8 + 5 * 2 + 4] = 0.04, a[8 + 5 * 3 + 4] = -20;
  for (int base : {28, 44}) a[base + 4 * 2 + 3] = 0.02;
  CTable t = Table(1500, CalibrationText(false, a), calib::kFirstModelFile);
  const CalibrationRanges r = t.Ranges();
  // Grid: pressure codes 15, 831, ..., 4095; temperature codes 15, 423, ..., 4095.
  EXPECT_NEAR(r.maxPressure, 0.02 * 4095, 1e-9);
  EXPECT_NEAR(r.tMin, -20 + 0.04 * 15, 1e-9);
  // 143.8 °C lies within -70..150 and is kept, then shown compressed above 120.
  EXPECT_NEAR(r.tMax, (-20 + 0.04 * 4095) * 0.001 + 120, 1e-9);
  EXPECT_EQ(t.SwitchPoint(), 16);
}

TEST_F(CalibrationFileTest, FastThermometerOnlyForVariantEleven) {
  const std::string text = CalibrationText(true, test::FiveColumnCoefficients());
  EXPECT_DOUBLE_EQ(Table(30, text, calib::kFileFastThermometer).FastThermometer(10000), 5.0);
  EXPECT_EQ(Table(31, text, calib::kFile).FastThermometer(10000), 0);
  EXPECT_DOUBLE_EQ(Table(32, CalibrationText(false, test::FourColumnCoefficients()), calib::kFileFastThermometer)
                       .FastThermometer(20000),
                   25.0);
}

TEST_F(CalibrationFileTest, LinearChannelsAndSupplyFactorFromIniSections) {
  CalibrationTextOptions o;
  o.ini = "\n[RIST]\n K = 0.5 \nb=\"10\"\n; a comment\n[vlag]\nk=2\n[Upower]\nk=0.04\n[sti]\nb=-7.5\n";
  CTable t = Table(40, CalibrationText(true, test::FiveColumnCoefficients(), o));
  EXPECT_DOUBLE_EQ(t.Rist().k, 0.5);
  EXPECT_DOUBLE_EQ(t.Rist().b, 10);
  EXPECT_DOUBLE_EQ(t.Rist()(100), 60);
  EXPECT_DOUBLE_EQ(t.Vlag().k, 2);
  EXPECT_DOUBLE_EQ(t.Vlag().b, -2222);  // the key's default
  EXPECT_DOUBLE_EQ(t.Sti().k, 0);
  EXPECT_DOUBLE_EQ(t.Sti().b, -7.5);
  EXPECT_DOUBLE_EQ(t.UpowerK(), 0.04);
}

TEST_F(CalibrationFileTest, MissingSectionsGiveVisiblyImpossibleValues) {
  CTable t = Table(41, CalibrationText(true, test::FiveColumnCoefficients()));
  EXPECT_EQ(t.Rist()(1234), -1111);
  EXPECT_EQ(t.Vlag()(1234), -2222);
  EXPECT_EQ(t.Sti()(1234), -3333);
  EXPECT_DOUBLE_EQ(t.UpowerK(), 0.0392);
}

TEST_F(CalibrationFileTest, SupplyVoltageClampsTheCode) {
  CTable t = Table(42, CalibrationText(true, test::FiveColumnCoefficients()));
  EXPECT_EQ(t.SupplyVoltage(300), t.SupplyVoltage(255));
  EXPECT_EQ(t.SupplyVoltage(255), 1000);  // round(0.0392 * 255 * 100)
  EXPECT_EQ(t.SupplyVoltage(128), 502);
  EXPECT_EQ(t.SupplyVoltage(-5), 0);
  std::array<uint8_t, 512> area{};
  EXPECT_EQ(CTable(5, calib::kStored, area, "").SupplyVoltage(200), 0);
  EXPECT_EQ(Table(1300, CalibrationText(true, test::FiveColumnCoefficients()), calib::kFirstModelFile)
                .SupplyVoltage(200),
            0);
}

// Broken files: whatever is read stays, the rest is 0, and nothing hangs.
TEST_F(CalibrationFileTest, ShortOrGarbledFilesKeepWhatWasRead) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::pair<int, double>> expect;
  };
  const Case cases[] = {
      {"empty", "", {{0, 0}, {64, 0}}},
      {"header only", "P=1\nT=2\n", {{0, 0}}},
      {"letters in a row", "P=0\nT=0\nx\n1 2 3 4\n5\n6 7 x 9 10\n1 1 1 1 1\n", {{3, 4}, {4, 5}, {6, 7}, {7, 0}, {10, 0}}},
      {"ends inside a row", "P=0\nT=0\nx\n1 2 3 4\n5\n6 7", {{5, 6}, {6, 7}, {7, 0}}},
      {"binary junk", std::string("\x01\xFF=\x00\n\x80\x90\n", 8) + std::string(300, '\xEE'), {{0, 0}}},
  };
  int n = 60;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CTable t = Table(n++, c.text);
    for (auto [i, v] : c.expect) EXPECT_EQ(t.Coefficients()[i], v) << "A[" << i << "]";
    const PressureTemperature r = t.Convert(1000, 2000);
    EXPECT_FALSE(std::isnan(r.p));
    (void)t.Ranges();
    (void)t.CodeForPressure(5, 20);
  }
  CTable header = Table(90, "a=1\nb=2\n");
  const PressureTemperature r = header.Convert(1000, 2000);
  EXPECT_EQ(r.p, 1);  // all coefficients 0: only the offsets remain
  EXPECT_EQ(r.t, 2);
}

TEST(CalibrationBuild, FileFailuresThrowTheBuildTextOrAreKept) {
  TempDir dir;
  const std::string path = CTable::FilePath(dir.path().string(), 4321);
  try {
    CTable t(4321, calib::kFile, {}, dir.path().string());
    FAIL() << "no exception";
  } catch (const LastErrorMsg& e) {
    EXPECT_EQ(e.Text(), "Ошибка при открытии файла\n" + path);
    EXPECT_EQ(e.Code(), static_cast<uint32_t>(ENOENT));
    EXPECT_EQ(e.Message(), "Ошибка при открытии файла\n" + path + "\n" + SystemErrorText(ENOENT));
  }
  CTable kept(4321, calib::kFileFastThermometer, {}, dir.path().string(), std::nothrow);
  EXPECT_EQ(kept.FileError(), calib::kOpenFailed);
  EXPECT_EQ(kept.BuildError(), "Ошибка при открытии файла\n" + path + "\n" + SystemErrorText(ENOENT));
  for (auto call : {+[](const CTable& t) { t.Convert(1, 2); }, +[](const CTable& t) { t.FastThermometer(1); },
                    +[](const CTable& t) { t.CodeForPressure(1, 2); }}) {
    try {
      call(kept);
      ADD_FAILURE() << "no exception";
    } catch (const TextError& e) {
      EXPECT_STREQ(e.what(), "Была ошибка в CTable");
    }
  }
  // Empty memory is answered before the error is looked at.
  EXPECT_EQ(kept.Convert(0xFFFF, 0xFFFF).p, 0);
}

#if !defined(_WIN32)
TEST(CalibrationBuild, ADirectoryInPlaceOfTheFileIsAReadFailure) {
  TempDir dir;
  std::filesystem::create_directory(CTable::FilePath(dir.path().string(), 55));
  try {
    CTable t(55, calib::kFile, {}, dir.path().string());
    FAIL() << "no exception";
  } catch (const LastErrorMsg& e) {
    EXPECT_EQ(e.Text(), "Ошибка при чтении файла\n" + CTable::FilePath(dir.path().string(), 55));
  }
}
#endif

TEST(CalibrationBuild, FilePathJoinsDirectoryAndNumber) {
  EXPECT_EQ(CTable::FilePath("", 12), "12.rez");
  EXPECT_EQ(CTable::FilePath("C:\\Cdata\\", 12), "C:\\Cdata\\12.rez");
  EXPECT_EQ(CTable::FilePath("/data/", 4096), "/data/4096.rez");
}

// ---- the calibration stored in a first-model instrument ----

// A stored area built word by word.
struct StoredArea {
  std::array<uint8_t, 512> bytes{};
  void Word(int i, uint16_t w) { PutU16(&bytes[2 * i], w); }
  static uint16_t Signed(int v) { return v >= 0 ? static_cast<uint16_t>(v) : static_cast<uint16_t>(0xE000 - v); }
  // Temperature knot k of table t (0 or 1).
  void TempKnot(int t, int k, uint16_t x, int intercept, int slope) {
    Word(24 * t + 3 * k, x);
    Word(24 * t + 3 * k + 1, Signed(intercept));
    Word(24 * t + 3 * k + 2, Signed(slope));
  }
  void PressKnot(int j, int k, uint16_t x, int b, int c, uint16_t d, int e, int f) {
    const int w = 48 + 48 * j + 6 * k;
    Word(w, x);
    Word(w + 1, Signed(b));
    Word(w + 2, Signed(c));
    Word(w + 3, d);
    Word(w + 4, Signed(e));
    Word(w + 5, Signed(f));
  }
};

// Temperatures from codes: T = code * 0.01 + 5 (table 1) or + 3 (table 2);
// pressure 0.001 MPa a code + 1 MPa in every table; weights 0.5 and 0.25.
StoredArea SimpleArea() {
  StoredArea a;
  for (int k = 0; k < 8; ++k) {
    a.TempKnot(0, k, 0, 2000, 4096);  // intercept 2000 * 0.0025 = 5, slope 4096 * 2.44140625e-6 = 0.01
    a.TempKnot(1, k, 0, 1200, 4096);  // 3
  }
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 8; ++k) a.PressKnot(j, k, 0, 1000, 1024, 0, 0, 0);  // b = 1, c = 0.001
  a.Word(192, a.Signed(40000));  // limits 100, 60, 30 °C
  a.Word(193, a.Signed(24000));
  a.Word(194, a.Signed(12000));
  a.Word(197, 10000);            // full scale 40
  a.Word(200, 2048);             // 0.5
  a.Word(201, 1024);             // 0.25
  return a;
}

TEST(StoredCalibration, ConvertsThroughTheBlendedEstimates) {
  StoredArea area = SimpleArea();
  CTable t(7, calib::kStored, area.bytes, "");
  // Ta = 15, Tb = 13, spread -2; P = 3 gives s = 0.6, i = 0: both estimates
  // move by -2 * (0.25 + 0.25 * 0.4) = -0.7 and the spread is below 0.01 at once.
  const PressureTemperature r = t.Convert(2000, 1000);
  EXPECT_NEAR(r.t, 13.3, 1e-9);
  EXPECT_NEAR(r.p, 3.0, 1e-9);
  // Codes are 12 bits.
  const PressureTemperature masked = t.Convert(0xF000 | 2000, 0xF000 | 1000);
  EXPECT_EQ(masked.p, r.p);
  EXPECT_EQ(masked.t, r.t);
}

TEST(StoredCalibration, SegmentsAreChosenByFallingKnotCodes) {
  StoredArea area = SimpleArea();
  // Knots 0 and 1 cover codes from 3000 and from 1500; below that the last knot counts.
  for (int t = 0; t < 2; ++t) {
    area.TempKnot(t, 0, 3000, -2000, 0);  // a signed word: -5 °C
    area.TempKnot(t, 1, 1500, 4000, 0);   // 10 °C
    for (int k = 2; k < 8; ++k) area.TempKnot(t, k, 1000, 8000, 0);  // 20 °C
  }
  area.Word(200, 0);
  area.Word(201, 0);
  CTable table(7, calib::kStored, area.bytes, "");
  EXPECT_NEAR(table.Convert(100, 3500).t, -5, 1e-9);
  EXPECT_NEAR(table.Convert(100, 3000).t, -5, 1e-9);
  EXPECT_NEAR(table.Convert(100, 2999).t, 10, 1e-9);
  EXPECT_NEAR(table.Convert(100, 1200).t, 20, 1e-9);
  EXPECT_NEAR(table.Convert(100, 10).t, 20, 1e-9);  // below every knot: the last one
}

TEST(StoredCalibration, NegativePressureBecomesZero) {
  StoredArea area = SimpleArea();
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 8; ++k) area.PressKnot(j, k, 0, -3000, 1024, 0, 0, 0);  // b = -3 MPa
  CTable t(7, calib::kStored, area.bytes, "");
  EXPECT_EQ(t.Convert(1000, 1000).p, 0);
  EXPECT_NEAR(t.Convert(4000, 1000).p, 1, 1e-9);
}

TEST(StoredCalibration, EstimatesThatNeverMeetStopAtTheRoundLimit) {
  StoredArea area = SimpleArea();
  area.Word(200, 0);
  area.Word(201, 0);  // no blending: the spread of +2 never shrinks
  for (int k = 0; k < 8; ++k) {
    area.TempKnot(0, k, 0, 1200, 4096);
    area.TempKnot(1, k, 0, 2000, 4096);
  }
  CTable t(7, calib::kStored, area.bytes, "");
  EXPECT_NEAR(t.Convert(2000, 1000).t, 14, 1e-9);  // (13 + 15) / 2
}

TEST(StoredCalibration, RepeatedPairsAreAnsweredFromTheCache) {
  StoredArea area = SimpleArea();
  CTable t(7, calib::kStored, area.bytes, "");
  const PressureTemperature first = t.Convert(2000, 1000);
  EXPECT_EQ(t.CacheHits(), 0);
  const PressureTemperature again = t.Convert(2000, 1000);
  EXPECT_EQ(t.CacheHits(), 1);
  EXPECT_EQ(again.p, first.p);
  EXPECT_EQ(again.t, first.t);
}

TEST(StoredCalibration, AFullCacheReplacesTheEntryWithTheSmallestCounter) {
  StoredArea area = SimpleArea();
  CTable t(7, calib::kStored, area.bytes, "");
  t.Convert(1, 1);                          // A, counter 2
  for (int i = 0; i < 5; ++i) t.Convert(1, 1);  // used five times: 7
  for (int i = 0; i < 255; ++i) t.Convert(100 + i, 2);  // B0 .. B254 fill the cache
  long long hits = t.CacheHits();
  // A has 7 - 255; B0, inserted at 2 after A, has 2 - 254 - ... = the smallest.
  t.Convert(3000, 3);  // replaces B0
  t.Convert(1, 1);
  EXPECT_EQ(t.CacheHits(), hits + 1) << "A stays";
  hits = t.CacheHits();
  t.Convert(100, 2);
  EXPECT_EQ(t.CacheHits(), hits) << "B0 was replaced";
}

TEST(StoredCalibration, RangesScanTheCodeGrid) {
  StoredArea area = SimpleArea();
  CTable t(7, calib::kStored, area.bytes, "");
  const CalibrationRanges r = t.Ranges();
  // P = 0.001 c + 1 up to code 4095; temperatures 13.3 ... through the grid's
  // extremes (codes 15 and 4095).
  EXPECT_NEAR(r.maxPressure, 4.095 + 1, 1e-9);
  EXPECT_NEAR(r.tMin, t.Convert(15, 15).t, 1e-9);
  EXPECT_LT(r.tMin, r.tMax);
  EXPECT_EQ(t.SwitchPoint(), 16 / 4 + 1);  // no limit of 26..100 lies below 5.1 MPa
}

TEST(StoredCalibration, InversePairFindsTheRecordedCodes) {
  StoredArea area = SimpleArea();
  CTable t(7, calib::kStored, area.bytes, "");
  const PressureTemperature v = t.Convert(2500, 1800);
  const auto codes = t.CodesFor(v.p, v.t);
  const PressureTemperature back = t.Convert(codes.first, codes.second);
  EXPECT_NEAR(back.p, v.p, 0.001);
  EXPECT_NEAR(back.t, v.t, 0.01);
}

TEST(ProfileReaderTest, PrivateProfileRules) {
  const ProfileReader ini(
      "junk before=1\n[First]\nKey = value one \nkey=second\n\"q\"=x\n[ second ]\nn=\"quoted\"\n[FIRST]\nother=3\n"
      "[empty]\nv=\n");
  EXPECT_EQ(ini.GetString("first", "KEY", "d"), "value one");  // first occurrence, trimmed
  EXPECT_EQ(ini.GetString("FIRST", "other", "d"), "d");        // a repeated section counts once
  EXPECT_EQ(ini.GetString("Second", "n", "d"), "quoted");
  EXPECT_EQ(ini.GetString("second", "missing", "dflt"), "dflt");
  EXPECT_EQ(ini.GetString("nosuch", "Key", "-1111"), "-1111");
  EXPECT_EQ(ini.GetString("empty", "v", "d"), "");
  EXPECT_EQ(ini.GetString("", "junk before", "d"), "d");
}

TEST(ProfileReaderTest, LeadingNumberReadsAsAtof) {
  const std::pair<const char*, double> cases[] = {
      {"0.0392", 0.0392}, {"  -1111", -1111}, {"+2.5e1x", 25}, {"abc", 0}, {"", 0}, {"1,5", 1}, {"+-3", 0},
      {".5", 0.5},        {"1e-999", 0},
  };
  for (auto [text, v] : cases) EXPECT_DOUBLE_EQ(LeadingNumber(text), v) << text;
  EXPECT_TRUE(std::isinf(LeadingNumber("1e999")));
}

}  // namespace
}  // namespace qv
