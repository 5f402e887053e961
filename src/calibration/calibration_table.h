#pragma once
// CTable: the calibration of one instrument. Turns a pair of raw codes into
// pressure (MPa) and temperature (°C) and back, gives the fast thermometer's
// temperature, the linear conversions of the resistivity meter, moisture
// meter and СТИ channels, the supply-voltage factor and the instrument's
// ranges.
//
// Built from the calibration file "<number>.rez" in the calibration directory
// (variants 1, 10, 11), or from the calibration area stored in a first-model
// instrument (variant 0).
//
// The conversions keep a little state of their own (the last pressure found,
// which starts the next iteration, and the variant-0 cache), so they are
// const but not thread-safe: one table serves one thread at a time.
#include <array>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace qv {

// The calibration variants.
namespace calib {
constexpr int kStored = 0;         // first model, number up to 999: calibration stored in the instrument
constexpr int kFirstModelFile = 1;  // first model, number 1000 and above
constexpr int kFile = 10;          // second and third models
constexpr int kFileFastThermometer = 11;  // ... carrying a fast thermometer

// File error codes.
constexpr int kOpenFailed = -1;
constexpr int kSizeFailed = -1001;
constexpr int kReadFailed = -1002;

constexpr int kStoredAreaSize = 512;  // 256 words
constexpr int kCacheSize = 256;
constexpr int kMaxRounds = 1001;      // forward iteration
constexpr int kMaxHalvings = 5000;    // bisection

// Texts.
extern const char* const kTableErrorText;  // "Была ошибка в CTable"

// The whole calibration file. error: 0, kOpenFailed, kSizeFailed or
// kReadFailed, with the operating system's error code.
struct FileBytes {
  int error = 0;
  uint32_t systemCode = 0;
  std::string bytes;
};
FileBytes ReadWholeFile(const std::string& path);  // path in UTF-8
}  // namespace calib

struct PressureTemperature {
  double p = 0;  // MPa
  double t = 0;  // °C
};

struct CalibrationRanges {
  double maxPressure = 0;
  double tMin = 0;
  double tMax = 0;
};

struct LinearCalibration {
  double k = 0;
  double b = 0;
  double operator()(double code) const { return code * k + b; }
};

class CTable {
 public:
  // Throws LastErrorMsg ("Ошибка при открытии файла\n" + path, and the
  // system's text) when the calibration file cannot be opened, sized or read.
  // storedArea: the 512 bytes of a first-model instrument's calibration area
  // (StatusBuf from byte 32); read only for variant 0.
  CTable(uint32_t instrumentNumber, int variant, std::span<const uint8_t> storedArea,
         const std::string& calibrationDir);
  // Does not throw: a file failure is kept (FileError(), BuildError()) and
  // every later conversion throws TextError("Была ошибка в CTable").
  CTable(uint32_t instrumentNumber, int variant, std::span<const uint8_t> storedArea,
         const std::string& calibrationDir, std::nothrow_t);

  // A file variant from the calibration file's contents already in memory.
  static CTable FromText(uint32_t instrumentNumber, int variant, std::string_view text);

  // The calibration file's path for an instrument number.
  static std::string FilePath(const std::string& calibrationDir, uint32_t instrumentNumber);

  int Variant() const { return variant_; }
  uint32_t InstrumentNumber() const { return number_; }
  int FileError() const { return fileError_; }
  bool HasError() const { return fileError_ != 0; }
  const std::string& BuildError() const { return buildError_; }
  bool FiveColumn() const { return fiveColumn_; }
  double PressureOffset() const { return pOffset_; }
  double TemperatureOffset() const { return tOffset_; }
  double SwitchPoint() const { return switchPoint_; }
  const std::array<double, 65>& Coefficients() const { return a_; }

  // Pressure and temperature from a pressure code and a temperature code.
  // Both codes all ones (empty memory) give 0, 0. Throws TextError after a
  // file failure.
  PressureTemperature Convert(uint32_t pressureCode, uint32_t temperatureCode) const;
  // Fast thermometer (variant 11 only; others give 0).
  double FastThermometer(uint32_t code) const;

  // Inverse conversions by bisection over the codes 0..0xFFFF (variants 1, 10,
  // 11): the code whose forward value is nearest to the target, stopping as
  // soon as the deviation is at most `tolerance` (0.1 for instruction
  // thresholds; 0 searches for the nearest code).
  uint16_t CodeForPressure(double p, double t, double tolerance = 0.1) const;
  uint16_t CodeForTemperature(double t, double p, double tolerance = 0.1) const;
  // Both codes of a (P, T) pair through the full forward conversion, for every
  // variant (alternating bisections); what a simulated instrument records.
  std::pair<uint16_t, uint16_t> CodesFor(double p, double t) const;

  // Thresholds of instructions (variants 1, 10, 11), read from an instrument
  // and written into it: the pressure polynomials at T = 40 plus the pressure
  // offset, the temperature polynomials at P = 0 plus the temperature offset.
  // The offsets shift the result only; 40 °C and 0 MPa go into the
  // polynomials as they stand.
  int PressureOfCodeAt40(uint32_t code) const;               // rounded, whole MPa
  int TemperatureOfCodeAtZeroPressure(uint32_t code) const;  // + 0.1, truncated, whole °C
  // The codes written for a threshold: the code whose value above lies
  // within 0.1 of it (the nearest when none does).
  uint16_t CodeForPressureThreshold(double mpa) const;
  uint16_t CodeForTemperatureThreshold(double celsius) const;

  CalibrationRanges Ranges() const;

  // Hundredths of a volt of a battery code; 0 for variants below 10.
  int SupplyVoltage(int code) const;

  const LinearCalibration& Rist() const { return rist_; }
  const LinearCalibration& Vlag() const { return vlag_; }
  const LinearCalibration& Sti() const { return sti_; }
  double UpowerK() const { return upowerK_; }

  // Variant-0 cache, for inspection: the number of conversions answered from it.
  long long CacheHits() const { return cacheHits_; }

 private:
  struct StoredTempKnot {
    double x = 0, intercept = 0, slope = 0;
  };
  struct StoredPressKnot {
    double x = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
  };
  struct CacheEntry {
    bool used = false;
    uint16_t pcode = 0, tcode = 0;
    PressureTemperature value;
    long long age = 0;
  };

  CTable() = default;
  void Build(std::span<const uint8_t> storedArea, const std::string& calibrationDir, bool throwOnError);
  void LoadText(std::string_view text);
  void ParseCalibrationText(std::string_view text);
  void DecodeStoredArea(std::span<const uint8_t> area);
  void CheckError() const;
  PressureTemperature ConvertFile(uint32_t pcode, uint32_t tcode) const;
  PressureTemperature ConvertStored(uint32_t pcode, uint32_t tcode) const;
  PressureTemperature ComputeStored(uint32_t pcode, uint32_t tcode) const;
  void EnsureSwitchPoint() const;
  // Pressure polynomial of a code at a temperature (four-column tables: the
  // table above or at and below the switch point).
  double FilePressure(double pcode, double tPoly, bool upperTable) const;
  // Temperature polynomial of a code at a pressure.
  double FileTemperature(double tcode, double pPoly) const;
  double StoredPressure(int table, double pcode, double t) const;

  uint32_t number_ = 0;
  int variant_ = calib::kFile;
  int fileError_ = 0;
  std::string buildError_;
  double pOffset_ = 0, tOffset_ = 0;
  bool fiveColumn_ = true;
  std::array<double, 65> a_{};
  mutable double switchPoint_ = -1;
  mutable double lastP_ = 0, lastT_ = 0;
  LinearCalibration rist_{0, -1111}, vlag_{0, -2222}, sti_{0, -3333};
  double upowerK_ = 0.0392;

  // Variant 0.
  std::array<std::array<StoredTempKnot, 8>, 2> tempTables_{};
  std::array<std::array<StoredPressKnot, 8>, 3> pressTables_{};
  std::array<double, 3> tLimits_{};
  double fullScale_ = 0;
  std::array<double, 10> weights_{};  // 8 stored, w[8] = w[9] = 0
  mutable std::array<CacheEntry, calib::kCacheSize> cache_{};
  mutable long long cacheHits_ = 0;
};

// Which table a data set needs: the instrument number and the variant.
struct CalibrationKey {
  uint32_t number = 0;
  int variant = calib::kFile;
};

}  // namespace qv
