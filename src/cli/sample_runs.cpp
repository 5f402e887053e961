/*
 * Describes two fixed instrument runs and turns a run's depth profile into a depth file. For the
 * file, CounterFor converts the profile into a start depth and a list of constant-speed motions
 * for a simulated counter, and RecordRunDepth drives the recorder core against it. One
 * VirtualClock is shared by the core, the simulated link and the loop, so they all see the same
 * time. The small notifier, dialog and display classes replace the user: they answer questions,
 * supply the file name and collect what was written or went wrong, which decides the result at the
 * end.
 */
#include "cli/sample_runs.h"
#include "cli/paths.h"

#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "common/filetime.h"
#include "common/text.h"
#include "recorder/mervik_file.h"
#include "recorder/recorder_core.h"
#include "sim/counter_sim.h"

namespace qv::cli {

sim::RunDescription BundledThirdModelRun() {
  sim::RunDescription r;
  r.model = ModelThird;
  r.seed = 20240506;
  r.instrumentNumber = 1301;
  r.switchOn = CivilTime{2024, 5, 6, 7, 0, 0, 0};
  // Down to 1500 m with stations on the way, a long stop at the bottom and
  // one station on the way up: about three and a half hours.
  r.profile = sim::StandardProfile({{500, 1800}, {1000, 1800}, {1500, 3600}, {1000, 1200}}, 0.8, 120);
  sim::SynthInstruction wait;
  wait.waiting = true;
  wait.durationS = 300;
  sim::SynthInstruction log;
  log.durationS = 7200;
  log.channelSet = 0x0001 | 0x0002;  // manometer, fast thermometer
  log.pressureIntervalS = 1;
  log.channelIntervalsS = {1, 1, 1, 1};
  // Copied from log, so the channel set carries over; only the duration and the intervals set
  // below differ.
  sim::SynthInstruction slow = log;
  slow.durationS = 5400;
  slow.pressureIntervalS = 2;
  slow.channelIntervalsS = {2, 1, 1, 1};
  // The instructions add up to 300 + 7200 + 5400 = 12900 s, about 3 h 35 min; a change to the
  // profile's length should be weighed against this sum.
  r.instructions = {wait, log, slow};
  r.pauses = {{5400, 150}};
  return r;
}

sim::RunDescription DemoRun() {
  sim::RunDescription r;
  r.model = ModelThird;
  r.seed = 7;
  r.instrumentNumber = 1302;
  r.switchOn = CivilTime{2024, 5, 6, 9, 30, 0, 0};
  r.profile = sim::StandardProfile({{300, 600}, {600, 600}}, 1.0, 60);
  sim::SynthInstruction wait;
  wait.waiting = true;
  wait.durationS = 30;
  sim::SynthInstruction log;
  log.durationS = 2400;
  log.channelSet = 0x0001 | 0x0002;
  log.pressureIntervalS = 1;
  log.channelIntervalsS = {1, 1, 1, 1};
  // 30 + 2400 = 2430 s in all, a little over 40 minutes.
  r.instructions = {wait, log};
  r.pauses = {{1500, 60}};
  return r;
}

namespace {

// Time that moves only when the recording loop moves it.
class VirtualClock : public Pacer {
 public:
  explicit VirtualClock(int64_t localStartMs) : local0_(localStartMs) {}
  // A zero or negative pause leaves the time as it is, so sleeping cannot turn the clock back.
  void Sleep(int ms) override { Advance(ms > 0 ? ms : 0); }
  // Milliseconds since the clock was built, starting at 0; LocalTimeMs adds the local start time
  // to the same counter.
  int64_t NowMs() override {
    std::lock_guard<std::mutex> lock(mu_);
    return now_;
  }
  int64_t LocalTimeMs() override {
    std::lock_guard<std::mutex> lock(mu_);
    return local0_ + now_;
  }
  void Advance(int64_t ms) {
    std::lock_guard<std::mutex> lock(mu_);
    now_ += ms;
  }

 private:
  std::mutex mu_;
  int64_t now_ = 0;
  int64_t local0_;
};

// Answers Yes where a question offers it and Ok otherwise, so nothing waits for a user. The text
// of the latest error or warning is kept for the exception RecordRunDepth throws.
class SilentNotifier : public Notifier {
 public:
  MsgAnswer Message(const MessageRequest& r) override {
    if (r.icon == MsgIcon::Error || r.icon == MsgIcon::Warning) failure = r.text;
    return r.buttons == MsgButtons::YesNo || r.buttons == MsgButtons::YesNoCancel ? MsgAnswer::Yes : MsgAnswer::Ok;
  }
  void Beep(BeepKind) override {}
  void PlaySystemSound(const std::string&) override {}
  std::string failure;
};

// Confirms both kinds of dialog with the name it was built with.
class NameDialog : public FileDialogs {
 public:
  explicit NameDialog(std::string name) : name_(std::move(name)) {}
  FileDialogResult Open(const FileDialogRequest&) override { return {true, name_, 1}; }
  FileDialogResult Save(const FileDialogRequest&) override { return {true, name_, 1}; }

 private:
  std::string name_;
};

// Counts the records and remembers the file of the latest one, along with the latest red status
// text as a reason for failure.
class WrittenCount : public RecorderDisplay {
 public:
  void RecordWritten(const std::string& file, uint32_t, int32_t) override {
    ++records;
    this->file = file;
  }
  void ShowStatus(const std::string& text, StatusColour colour) override {
    if (colour == StatusColour::Red) lastRed = text;
  }
  int records = 0;
  std::string file, lastRed;
};

// The counter follows the profile's depth from `startS` on.
sim::CounterSimConfig CounterFor(const std::vector<sim::ProfilePoint>& profile, double startS) {
  sim::CounterSimConfig c;
  c.counterType = 1;
  c.stepCm = 1.0;
  c.markSpacingCm = 1000;  // a magnetic mark every 10 m of cable
  c.firstMarkCm = 0;
  // Depth in metres at time t, linear between neighbouring points and held at the end values
  // outside the profile. Between 0 m at 0 s and 80 m at 100 s, t = 50 gives 40 m. The time
  // comparison avoids dividing by zero when two points share a time.
  auto depthAt = [&](double t) {
    if (t <= profile.front().timeS) return profile.front().depthM;
    for (size_t i = 1; i < profile.size(); ++i) {
      const auto& a = profile[i - 1];
      const auto& b = profile[i];
      if (t <= b.timeS) return b.timeS > a.timeS ? a.depthM + (b.depthM - a.depthM) * (t - a.timeS) / (b.timeS - a.timeS) : b.depthM;
    }
    return profile.back().depthM;
  };
  c.startDepthCm = depthAt(startS) * 100;
  double t = startS;
  for (const auto& p : profile) {
    // Points at or before t are passed over, so each motion has a positive duration and the first
    // may cover only part of a leg. With 0 m at 0 s, 80 m at 100 s and a start at 10 s, the first
    // motion is 90000 ms at (80 - 8) * 100 / 90 = 80 cm/s.
    if (p.timeS <= t) continue;
    const double d0 = depthAt(t);
    c.motion.push_back({static_cast<int64_t>((p.timeS - t) * 1000), (p.depthM - d0) * 100 / (p.timeS - t)});
    t = p.timeS;
  }
  return c;
}

}  // namespace

std::string RecordRunDepth(const sim::RunDescription& run, const std::string& seriesName, double startS) {
  // The code below takes the profile's first and last points, which an empty profile does not
  // have.
  if (run.profile.empty()) throw std::runtime_error("the run has no depth profile");
  MervikFile names;
  names.SetName(seriesName);
  const std::string first = names.CurrentName();
  std::error_code ec;
  // The error_code form does not throw, so a file that is not there yet is no obstacle.
  std::filesystem::remove(Utf8Path(first), ec);

  VirtualClock clock(ToFileTimeMs(run.switchOn) + static_cast<int64_t>(startS * 1000));
  SilentNotifier notifier;
  NameDialog dialog(seriesName);
  WrittenCount display;
  sim::CounterModel model(CounterFor(run.profile, startS));
  Services services{&notifier, &dialog, nullptr, &clock};
  RecorderSettings settings;
  settings.stepCm = 1.0;
  {
    // The enclosing block destroys the core before the results are read. The model, the clock and
    // the display are declared outside it because the core and its links refer to them.
    RecorderCore core(services, &display, settings, nullptr, [&](LinkKind kind) {
      return std::make_unique<sim::CounterSimLink>(model, clock, kind);
    });
    core.StartWithoutThread();
    // One round of the recorder on this thread: time moves on, the worker takes its steps on the
    // link, then the core does its periodic work. No second thread runs, so the sequence does not
    // depend on the machine's speed.
    auto tick = [&] {
      clock.Advance(150);
      for (int i = 0; i < 8; ++i) core.Worker().Step(0);
      core.Tick();
    };
    for (int i = 0; i < 4; ++i) tick();  // the port opens and the first frames arrive
    // Sets the recorder to the counter's present depth, converted from centimetres to metres,
    // before recording begins.
    core.SetDepth(Format("%.2f", model.TrueDepthCm() / 100));
    core.RecordTo();
    // The clock started at 0 at startS, so the end is counted from there: a profile ending at 3000
    // s with startS 10 gives 2990000 ms. A start beyond the profile's end makes this negative and
    // the loop does not run.
    const int64_t endMs = static_cast<int64_t>((run.profile.back().timeS - startS) * 1000);
    while (clock.NowMs() < endMs) tick();
    core.StopRecording();
  }
  if (display.records == 0)
    throw std::runtime_error("no depth record was written to " + first + ": " + display.lastRed + notifier.failure);
  // The display holds the last file written to, which differs from the first name if the recorder
  // moved on within the series.
  return display.file.empty() ? first : display.file;
}

}  // namespace qv::cli
