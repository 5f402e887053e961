#pragma once
// The calculation run: the raw channels (codes) become the displayable
// channels (physical values) through the instrument's calibration table and
// the user's channel parameters (multiplier, averaging, lower limit, noise
// suppression).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

#include "common/services.h"
#include "calibration/calibration_table.h"
#include "data/channel_series.h"
#include "data/raw_channels.h"
#include "settings/settings.h"

namespace qv {

// The 32 displayable channel positions of the main window; empty where no
// channel stands.
using DisplayChannels = std::array<std::unique_ptr<TChanel>, kChannelCount>;

// Positions with a fixed meaning.
constexpr int kPosPressure = 0;
constexpr int kPosManometerTemperature = 1;
constexpr int kPosFirstSingle = 2;  // single-valued channels from here upward, in slot order
constexpr int kPosSpeed = 13;
constexpr int kPosDepth = 14;
constexpr int kPosMagneticMarks = 15;
constexpr int kPosNoise = 16;       // 16..22
constexpr int kPosCollarMax = 23;
constexpr int kPosCollarMin = 24;

// Texts of the calculation.
inline constexpr const char* kCalcStatusText = "Расчёт данных прибора";
inline constexpr const char* kCalcDoneText = "Расчёт выполнен";
inline constexpr const char* kNoMeasurements = "Нет измерений";
inline constexpr const char* kNoChannel = "Нет канала ";
inline constexpr const char* kNoSlaveChannel = "Нет подчиненного канала ";
inline constexpr const char* kTooManySlaves = "Слишком много подчиненных каналов у канала ";

// A channel that cannot be matched with its parameter records.
class ChannelLookupError : public std::runtime_error {
 public:
  explicit ChannelLookupError(const std::string& text) : std::runtime_error(text) {}
};

// What the calculation needs of the loaded data set.
struct CalculationSource {
  int model = 0;                        // CurrentModel (instrument/model_ids.h)
  const uint8_t* charBuf = nullptr;     // 272 bytes
  const uint8_t* statusBuf = nullptr;   // 1056 bytes
  std::string calibrationDir;           // "RezFiles"
};

struct CalculationResult {
  bool ok = false;
  int64_t timeEnd = 0;  // the data set's time range is 0 .. timeEnd (ms)
};

// What a calculation run computes: everything (the windows: the graph needs
// the whole record), or only what one output reads. Values are the same
// either way: a raw fragment converts from its first sample on (averages run
// on from there), it only stops early.
struct CalculationScope {
  // The channel numbers (PropChan records) read; a raw channel none of whose
  // values is among them is not computed (its positions stay empty). Null:
  // every channel.
  std::function<bool(int number)> wants;
  // Only instants in [from, to) are read: a fragment that ends at or before
  // `from` keeps its place and period without samples (so rules that look at
  // every fragment's period see the whole record), and a fragment converts
  // only up to the sample that covers to - 1.
  bool bounded = false;
  int64_t from = 0, to = 0;
};

// The calculation run of the graph and table actions. Replaces `table` by a
// new CTable of the data set, rebuilds every position of `channels` except 13
// and 15, and reports on the status panels and through the notifier.
CalculationResult RunCalculation(const RawChannelSet& raw, const CalculationSource& source,
                                 const CXQVLparams& params, std::shared_ptr<CTable>& table,
                                 DisplayChannels& channels, const Services& services,
                                 const CalculationScope& scope = {});

// Called during a long channel computation with the part of its samples done (0..1).
using ChannelProgress = std::function<void(double done)>;

// One raw channel into a master displayable channel and its slaves (none for
// a single-valued channel). Throws ChannelLookupError when the parameter
// records cannot be found, and whatever the conversion throws.
void ComputeChannel(TChanel& master, const CTable& table, const TPriborChanel& raw,
                    std::span<TChanel* const> slaves, const CXQVLparams& params,
                    const ChannelProgress& progress = {}, const CalculationScope& scope = {});

// The collar-locator byte coding of conversion kind 24.
int DecodeCollarByte(uint8_t f);

}  // namespace qv
