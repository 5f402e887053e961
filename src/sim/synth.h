#pragma once
// The recording synthesizer: a simulated instrument that is programmed with a
// list of instructions, lowered into a simulated well (a time–depth–pressure–
// temperature profile: descent, stops, ascent) and read out. It records its
// sensors the way each model lays out its memory and writes the data file
// (".b3d", ".qvb" or ".bin") together with the calibration that turns its codes
// back into physical values (the ".rez" file, or the calibration area stored in
// an old first-model instrument).
//
// Everything is deterministic from the description and its seed. Alongside
// the bytes the synthesizer returns what a correct reading must recover: per
// raw channel slot, the runs of equally spaced samples with their start times,
// codes and, for the manometer, the physical pressures and temperatures.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/filetime.h"
#include "instrument/model_ids.h"

namespace qv::sim {

// A point of the well profile; values between points are interpolated
// linearly, before the first and after the last point they stay constant.
struct ProfilePoint {
  double timeS = 0;        // after switch-on
  double depthM = 0;
  double pressureMPa = 0.1;
  double temperatureC = 20;
};

// A stop of a standard run: the tool stands at a depth for a while.
struct ProfileStop {
  double depthM = 0;
  double durationS = 0;
};

// Descent from the surface through the stops (in order) and ascent back, at
// `speedMPerS`, after `surfaceS` seconds at the surface; pressure is
// hydrostatic and temperature follows a geothermal gradient.
std::vector<ProfilePoint> StandardProfile(const std::vector<ProfileStop>& stops, double speedMPerS = 1.0,
                                          double surfaceS = 60, double surfaceTemperatureC = 15,
                                          double gradientCPerM = 0.03);

// One instruction of the programme.
struct SynthInstruction {
  bool waiting = false;
  int64_t durationS = 600;  // measuring or waiting time (whole seconds)

  // Third model: the channel set of the instruction (bit 0 P, 1 fast
  // thermometer, 2 СТИ, 3 resistivity, 4 moisture, 12 noise, 13 collar
  // locator, 14 ГК, 15 flowmeter).
  uint16_t channelSet = 0x0001;
  // Manometer interval in seconds; 0, -1, -2, ... for 1/2, 1/4, 1/8 ... s.
  int pressureIntervalS = 1;
  // Intervals in seconds of fast thermometer, СТИ, resistivity and moisture meter.
  std::array<int, 4> channelIntervalsS{1, 1, 1, 1};
  int noiseMode = 3;  // noise sampling: 3 each 1 s, 2 each 1/2 s, 1 each 1/4 s, 0 with the manometer

  // Second model: base period in 1/64 s, manometer divider, channel mask
  // (bit 0 flowmeter, 1 ГК, 2 collar locator, 3 fast thermometer).
  int basePeriod64 = 64;
  int divider = 1;
  uint8_t channels2 = 0;
};

// The instrument stops recording for a while (a supply break): the current
// page is closed and recording resumes at the next whole second after it.
struct SynthPause {
  double startS = 0;     // after switch-on
  double durationS = 0;
};

// Firmware and memory of a third-model instrument.
struct ThirdModelVariant {
  int formatVersion = 3;    // 0..7
  int firmwareBuild = 1;    // 0: one-byte page lengths; 3: packed fast manometer; 4: a stamp on every page
  int firmwareRelease = 3;  // 0: 32-byte records with the start time; 1, 2: end page only; 3+: start and end page
  int blockSize = 256;      // 256, 512 or 1024 (format version 3 and above)
  bool noiseTool = false;   // a noise-meter tool (channel bit 12)
  bool fastThermometer = true;  // carries a fast thermometer (calibration kind 11)
};

struct RunDescription {
  InstrumentModel model = ModelThird;
  uint64_t seed = 1;
  uint32_t instrumentNumber = 321;
  CivilTime manufactured{2004, 3, 15, 0, 0, 0, 0};
  CivilTime switchOn{2024, 5, 6, 7, 0, 0, 0};
  std::vector<ProfilePoint> profile;
  std::vector<SynthInstruction> instructions;
  std::vector<SynthPause> pauses;
  // Run time (s after switch-on) at which the memory is read out; the
  // instruction then running is left unfinished. Negative: after the last one.
  double readoutS = -1;
  ThirdModelVariant third;
  bool complexTool = true;        // second model: carries the extra channels
  int firstModelIntervalS = 10;   // first model: measurement interval (s)
  bool fourColumnCalibration = false;
  // Third model: the image is padded with erased memory (0xFF) to at least
  // this many bytes, as when a reader reads the whole memory.
  int64_t imageBytes = 0;
  // Keep the truth (per-sample values); off for very large images.
  bool keepTruth = true;
};

// One run of equally spaced samples of one slot, as a correct reading must
// recover it.
struct TruthSegment {
  int64_t startMs = 0;   // after the reference time
  double periodMs = 0;   // the instrument's own period (the readers truncate it to whole ms)
  int16_t sampleSize = 0;
  std::vector<uint8_t> samples;     // packed as in the raw fragments
  std::vector<double> pressure;     // manometer: MPa of each sample
  std::vector<double> temperature;  // manometer: °C of each sample
  // Start time may be off by up to this much: a pass that resumes after a
  // pause starts at a page stamp of whole seconds.
  int64_t startToleranceMs = 0;
  int instruction = 0;  // index of the instruction that recorded it
  int32_t Count() const { return sampleSize > 0 ? static_cast<int32_t>(samples.size() / sampleSize) : 0; }
};

struct SynthTruth {
  int64_t referenceTimeMs = 0;  // calendar ms the segment starts count from (0 for models 1 and 2)
  std::array<std::vector<TruthSegment>, 10> slots;
};

// The calibration the synthesizer records with (closed-form, so that codes
// invert exactly), and how CTable reads it back.
struct SynthCalibration {
  int codeBits = 16;       // 12 for the first model
  bool fourColumn = false;
  // T = a·tcode + e·P + b0;  P = (s0 + s1·T)·pcode + o0 + o1·T; then the offsets.
  double a = 0, b0 = 0, e = 0;
  double s0 = 0, s1 = 0, o0 = 0, o1 = 0;
  double pOffset = 0, tOffset = 0;
  double fastA = 0, fastB = 0;  // fast thermometer: T = fastA·code + fastB
  double ristK = 0, ristB = 0, vlagK = 0, vlagB = 0, stiK = 0, stiB = 0;
  double upowerK = 0.0392;
  bool stored = false;  // first model below 1000: the calibration area in the instrument

  // Codes of a (P, T) pair (clamped to the code range, pressure code at least 1).
  std::array<uint16_t, 2> Codes(double p, double t) const;
  // P and T that the codes stand for.
  std::array<double, 2> Values(uint16_t pcode, uint16_t tcode) const;
  uint16_t FastCode(double t) const;
  double FastValue(uint16_t code) const { return fastA * code + fastB; }
  // The ".rez" text (Windows-1251).
  std::string FileText() const;
  // The 512-byte stored calibration area (variant 0).
  std::vector<uint8_t> StoredArea() const;
  // Largest error of a recovered pressure and temperature (code steps and the
  // iteration tolerance).
  double PressureTolerance() const;
  double TemperatureTolerance() const;
};

SynthCalibration MakeCalibration(InstrumentModel model, uint32_t instrumentNumber, bool fourColumn, uint64_t seed);

struct SynthesizedRun {
  InstrumentModel model = ModelThird;
  std::array<uint8_t, 272> charBuf{};
  std::array<uint8_t, 1056> statusBuf{};
  std::vector<uint8_t> image;
  SynthCalibration calibration;
  std::string calibrationFileName;  // "<number>.rez"; empty for a stored calibration
  SynthTruth truth;

  // The data file: the header of the model followed by the image.
  std::vector<uint8_t> FileBytes() const;
  // ".b3d", ".qvb" or ".bin".
  std::string Extension() const;
};

// Simulates the run in memory. Throws std::invalid_argument for a
// description the instrument could not carry out (too many instructions,
// channels it does not have, sampling intervals that do not fit together).
SynthesizedRun Synthesize(const RunDescription& run);

// Simulates the run and writes the data file to outPath and, unless the
// calibration is stored in the instrument, "<number>.rez" into
// calibrationDir. Throws std::runtime_error when a file cannot be written.
SynthesizedRun SynthesizeRun(const RunDescription& run, InstrumentModel model, const std::string& outPath,
                             const std::string& calibrationDir);

// Ready-made runs: a short logging run of a few stops for each model.
RunDescription StandardRun(InstrumentModel model, uint64_t seed = 1);

// The sample data set shipped with the programs: data files of the three
// models (third model in several format versions and firmware variants) in
// dataDir and their calibration files in calibrationDir. Returns the data
// file paths written.
std::vector<std::string> WriteSampleData(const std::string& dataDir, const std::string& calibrationDir);

// The collar-locator byte coding of format version 5 and above (inverse of the
// decoding the computation applies): value 0..1016.
uint8_t EncodeCollarByte(int value);

}  // namespace qv::sim
