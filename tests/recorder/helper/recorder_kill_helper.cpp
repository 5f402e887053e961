// A recording process for the crash test: the recorder core records a
// descent from the counter simulator on a pseudo-terminal through the real
// serial link, and reports every record that has reached its file on
// standard output ("R <depth word> <time word>") the moment its write has
// returned. The test kills it at a random moment.
//
//   recorder_kill_helper <file name chosen for the series>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "recorder/recorder_core.h"
#include "sim/counter_sim.h"

namespace {

void Say(const std::string& line) {
  std::string s = line + "\n";
  size_t done = 0;
  while (done < s.size()) {
    const ssize_t w = ::write(1, s.data() + done, s.size() - done);
    if (w <= 0) return;
    done += static_cast<size_t>(w);
  }
}

class Console : public qv::Notifier {
 public:
  qv::MsgAnswer Message(const qv::MessageRequest& r) override {
    Say("M " + r.caption + ": " + r.text);
    return qv::MsgAnswer::Yes;
  }
  void Beep(qv::BeepKind) override {}
  void PlaySystemSound(const std::string&) override {}
};

class OneName : public qv::FileDialogs {
 public:
  explicit OneName(std::string name) : name_(std::move(name)) {}
  qv::FileDialogResult Open(const qv::FileDialogRequest&) override { return {}; }
  qv::FileDialogResult Save(const qv::FileDialogRequest&) override { return {true, name_, 1}; }

 private:
  std::string name_;
};

class Reporter : public qv::RecorderDisplay {
 public:
  void RecordWritten(const std::string&, uint32_t depthWord, int32_t timeWord) override {
    Say("R " + std::to_string(depthWord) + " " + std::to_string(timeWord));
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <series file name>\n", argv[0]);
    return 2;
  }
  qv::sim::CounterSimConfig cfg;
  cfg.framePeriodMs = 50;
  cfg.motion = {{600000, 150.0}};
  cfg.markSpacingCm = 500;
  cfg.firstMarkCm = 500;
  qv::sim::CounterPtySim counter(cfg);
  if (!counter.ok() || !counter.Start()) {
    std::fprintf(stderr, "counter simulator: %s\n", counter.error().c_str());
    return 1;
  }
  Console notifier;
  OneName dialogs(argv[1]);
  qv::RealPacer pacer;
  Reporter display;
  qv::RecorderSettings settings;
  settings.port = qv::PortEntry(counter.SlavePath(), "");
  qv::RecorderCore core(qv::Services{&notifier, &dialogs, nullptr, &pacer}, &display, settings);
  core.Start();
  for (int i = 0; i < 100 && core.StatusTag() != qv::LabelTag::Usable; ++i) core.Run(150);
  if (core.StatusTag() != qv::LabelTag::Usable) {
    std::fprintf(stderr, "the counter port did not open\n");
    return 1;
  }
  core.RecordTo();
  if (!core.Recording()) return 1;
  Say("S recording");
  core.Run(600000);
  return 0;
}
