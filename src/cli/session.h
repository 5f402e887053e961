#pragma once
// What every data subcommand shares: the settings read from the workstation's
// store, the common options applied over them, and a Workstation that opens
// the data file, runs the calculation and builds the depth channels exactly
// as the main window and the graph window do.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/console_services.h"
#include "data/channel_series.h"
#include "settings/registry_store.h"
#include "settings/settings.h"
#include "workstation/workstation.h"

namespace qv::cli {

// --rez-dir DIR, --depth LOG, --depth-shift SECONDS, --depth-line
// T1=D1,T2=D2[@STEP], --raw-codes, --no-time.
std::vector<OptionSpec> CommonOptions();

// The depth generator's straight line: times in whole seconds after the
// graph start, depths in metres, the step one of the generator's list.
struct DepthLine {
  std::string time1, depth1, time2, depth2;
  std::string step = "0.25";
};
// "T1=D1,T2=D2[@STEP]"; throws UsageError for another form or step.
DepthLine ParseDepthLine(const std::string& text);

struct CommonSettings {
  std::optional<std::string> rezDir;
  std::optional<std::string> depthLog;
  std::optional<int64_t> depthShiftS;  // the shift dialog's amount in seconds
  std::optional<DepthLine> depthLine;
  bool rawCodes = false;
  bool noTime = false;

  // Throws UsageError for a value that is not of its form.
  static CommonSettings From(const ParsedArgs& args);
};

class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  ConsoleServices console;
  std::unique_ptr<RegistryStore> store;
  std::unique_ptr<CXQVLparams> params;
  std::unique_ptr<Workstation> ws;

  // Reads the settings from the per-user store (a failure is shown and the
  // defaults are used, as the workstation does) and creates the workstation.
  void LoadSettings();
  // The common options over the settings.
  void Apply(const CommonSettings& common);

  // Opens the data file (the system's message on failure); false on failure.
  bool Open(const std::string& path);
  // The data file is processable and the calculation ran; false with the
  // message shown otherwise.
  bool Calculate();
  // Loads the depth file and builds the depth, mark and speed channels with
  // the log's start shifted to the reference time, into positions 13, 14 and
  // 15. False (message shown) when the file cannot be loaded.
  bool AddDepth(const std::string& path);
  // The generator's line replaces channels 14 and 15 (and leaves no speed);
  // false (message shown) when the generation stops.
  bool GenerateDepthLine(const DepthLine& line);
  // Channels 13, 14, 15 start at the depth reference + the shift.
  void ShiftDepth(int64_t shiftMs);
  // --depth-line, then --depth-shift.
  bool DepthOptions(const CommonSettings& common);
  // Open, Calculate, then with --depth AddDepth, with --depth-line
  // GenerateDepthLine and with --depth-shift ShiftDepth.
  bool Prepare(const std::string& path, const CommonSettings& common);
  // The same for an output that reads only part of the channels: the common
  // options, Open and, with --depth, AddDepth, then the depth options; then `scopeOf` (which may look
  // at the depth channels and RecordEnd) says what the calculation computes.
  // The depth channels stay.
  bool PrepareFor(const std::string& path, const CommonSettings& common,
                  const std::function<CalculationScope()>& scopeOf);
  // The end of the instrument's record (ms), what the calculation takes as
  // the end of the data set's range; 0 before a file is open.
  int64_t RecordEnd() const;

  // The displayable channels by position (null where none stands).
  std::array<const TChanel*, kChannelCount> Channels() const;
  // The data set's time range (ms after the reference time).
  int64_t TimeStart() const { return ws->timeStart; }
  int64_t TimeEnd() const { return ws->timeEnd; }
  // Depth offset of the depth channels (ms from the graph's start instant).
  int64_t DepthOffset() const { return depthOffset_; }
  // Where the depth channels start before any shift (ms from the graph's
  // start instant): the first sample of the depth channel.
  int64_t DepthReference() const;
  // The instants of the depth channel's first and last samples (ms from the
  // graph's start instant); false without a depth channel.
  bool DepthSpan(int64_t& first, int64_t& last) const;
  bool HasDepth() const { return hasDepth_; }
  // The descent and the ascent of the depth record (ms from the graph's
  // start instant): from its first sample to the first of its deepest, and
  // from the last of its deepest to its last sample, each interval ending
  // just after its last sample so that it is taken too. False without a
  // depth channel.
  bool DescentInterval(int64_t& from, int64_t& to) const;
  bool AscentInterval(int64_t& from, int64_t& to) const;

 private:
  int64_t depthOffset_ = 0;
  bool hasDepth_ = false;
};

}  // namespace qv::cli
