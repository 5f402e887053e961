#pragma once
// Test rigs of the recorder: a link that replays scripted read chunks, a
// display that keeps what the recorder showed, and a core driven tick by tick
// in virtual time with the worker stepped on the test's thread.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "recorder/counter_protocol.h"
#include "recorder/recorder_core.h"
#include "sim/counter_sim.h"
#include "support/scripted_services.h"

namespace qv::test {

// Each Read takes the next scripted chunk (or what fits of it); an empty
// script reads as a time-out with no bytes.
class ScriptedLink : public ILink {
 public:
  struct Chunk {
    std::vector<uint8_t> bytes;
    bool fail = false;        // the read itself fails
    uint32_t lineErrors = 0;  // reported by the ClearErrors after this read
  };
  std::deque<Chunk> reads;
  std::vector<uint8_t> written;
  bool failOpen = false, failConfigure = false, failWrites = false;
  int purges = 0, opens = 0;
  uint32_t readTimeout = 0;
  uint32_t pendingErrors = 0;
  LinkKind kind = LinkKind::Serial;

  void Push(const std::vector<uint8_t>& bytes) { reads.push_back({bytes}); }

  PortList EnumPorts() override { return {}; }
  bool Open(const PortEntry& e) override {
    ++opens;
    entry_ = e;
    open_ = !failOpen;
    return open_;
  }
  void Close() override { open_ = false; }
  bool Configure(uint32_t baud, int stopBits, int byteSize, uint32_t, uint32_t) override {
    configured = {baud, stopBits, byteSize};
    return open_ && !failConfigure;
  }
  bool SetReadTimeout(uint32_t ms) override {
    readTimeout = ms;
    return true;
  }
  bool Read(uint8_t* buf, size_t n, size_t* got) override {
    *got = 0;
    if (reads.empty()) return true;
    Chunk& c = reads.front();
    if (c.fail || c.bytes.empty()) {
      pendingErrors = c.lineErrors;
      const bool fail = c.fail;
      reads.pop_front();
      return !fail;
    }
    const size_t take = std::min(n, c.bytes.size());
    std::copy(c.bytes.begin(), c.bytes.begin() + static_cast<long>(take), buf);
    c.bytes.erase(c.bytes.begin(), c.bytes.begin() + static_cast<long>(take));
    if (c.bytes.empty()) reads.pop_front();
    *got = take;
    return true;
  }
  bool Write(const uint8_t* buf, size_t n, size_t* put) override {
    *put = 0;
    if (failWrites) return false;
    written.insert(written.end(), buf, buf + n);
    *put = n;
    return true;
  }
  bool Purge(unsigned mask) override {
    ++purges;
    return true;
  }
  bool ClearErrors(uint32_t* errors, ComStat* stat) override {
    if (errors) *errors = pendingErrors;
    pendingErrors = 0;
    return true;
  }
  bool SetRxEvent(void*, bool) override { return false; }
  const PortEntry* OpenedPort() const override { return open_ ? &entry_ : nullptr; }
  void* Handle() const override { return nullptr; }
  LinkKind Kind() const override { return kind; }

  struct Line {
    uint32_t baud = 0;
    int stopBits = -1, byteSize = 0;
  } configured;

 private:
  bool open_ = false;
  PortEntry entry_;
};

// Everything the recorder showed, the latest of each.
class RecordingDisplay : public RecorderDisplay {
 public:
  struct StatusLine {
    std::string text;
    StatusColour colour;
  };
  std::vector<StatusLine> statuses;
  std::string depth, speed, mark, counterTime, direction, title;
  bool lit = false;
  int lightChanges = 0;
  bool recording = false;
  bool nextEnabled = false;
  int captureReleases = 0;
  struct Written {
    std::string file;
    uint32_t depthWord;
    int32_t timeWord;
  };
  std::vector<Written> records;

  void ShowStatus(const std::string& t, StatusColour c) override { statuses.push_back({t, c}); }
  void ShowDepth(const std::string& t) override { depth = t; }
  void ShowSpeed(const std::string& t) override { speed = t; }
  void ShowMark(const std::string& t) override { mark = t; }
  void LightMark(bool l) override {
    lit = l;
    ++lightChanges;
  }
  void ShowCounterTime(const std::string& t) override { counterTime = t; }
  void ShowDirection(const std::string& t) override { direction = t; }
  void ShowTitle(const std::string& t) override { title = t; }
  void RecordingChanged(bool r) override { recording = r; }
  void NextFileEnabled(bool e) override { nextEnabled = e; }
  void CaptureReleased() override { ++captureReleases; }
  void RecordWritten(const std::string& f, uint32_t d, int32_t t) override { records.push_back({f, d, t}); }

  const StatusLine& LastStatus() const {
    static const StatusLine none{"", StatusColour::Red};
    return statuses.empty() ? none : statuses.back();
  }
};

// A core whose worker is stepped by the test, in virtual time, over a
// scripted link. Tick() runs the worker over what the link has, then one
// timer tick 150 ms later.
struct TickRig {
  ScriptedServices svc;
  RecordingDisplay display;
  ScriptedLink* link = nullptr;  // owned by the worker once opened
  std::unique_ptr<RecorderCore> core;
  std::function<void(ScriptedLink&)> prepare;  // applied to every new link

  explicit TickRig(RecorderSettings settings = {}, RecorderOptions options = {},
                   RecorderSettingsStore* store = nullptr) {
    core = std::make_unique<RecorderCore>(
        svc.services(), &display, settings, store,
        [this](LinkKind kind) {
          auto l = std::make_unique<ScriptedLink>();
          l->kind = kind;
          if (prepare) prepare(*l);
          link = l.get();
          return l;
        },
        options);
    core->StartWithoutThread();
  }
  // Runs the worker until the link's script is used up (bounded).
  void Drain() {
    for (int i = 0; i < 64 && core->Worker().Step(0); ++i) {
      if (link && link->reads.empty()) break;
    }
  }
  void Tick() {
    svc.pacer.Advance(150);
    Drain();
    core->Tick();
  }
  // Opens the link and passes the first usable tick.
  void Connect() {
    Tick();  // posts the open
    Drain();
    Tick();  // first usable tick
  }
  // Queues one long frame of a type-1 counter, and one byte after it (a
  // frame is taken once a byte beyond it has come).
  void Frame(int32_t count, int32_t time, int status = 0, bool mark = false, int32_t low = 0,
             int32_t expected = 0, int32_t high = 0, int type = 1) {
    auto f = EncodeLongFrame(type, low, expected, high, count, time, StatusByte(status, mark));
    f.push_back(0x00);
    link->Push(f);
  }
  std::vector<uint8_t> TakeWritten() {
    std::vector<uint8_t> w;
    if (link) w.swap(link->written);
    return w;
  }
};

// A core over the counter simulator in memory, in virtual time.
struct SimRig {
  ScriptedServices svc;
  RecordingDisplay display;
  sim::CounterModel model;
  sim::CounterSimLink* link = nullptr;
  std::unique_ptr<RecorderCore> core;

  explicit SimRig(sim::CounterSimConfig config, RecorderSettings settings = {})
      : model(std::move(config)) {
    core = std::make_unique<RecorderCore>(svc.services(), &display, settings, nullptr, [this](LinkKind kind) {
      auto l = std::make_unique<sim::CounterSimLink>(model, svc.pacer, kind);
      link = l.get();
      return l;
    });
    core->StartWithoutThread();
  }
  void Tick() {
    svc.pacer.Advance(150);
    for (int i = 0; i < 8; ++i) core->Worker().Step(0);
    core->Tick();
  }
  void RunMs(int64_t ms) {
    for (int64_t t = 0; t < ms; t += 150) Tick();
  }
};

// A core connected to a scripted counter, with a directory for its files.
struct SeriesRig {
  TempDir dir;
  TickRig rig;
  int32_t time = 100;
  int32_t count = 0;

  SeriesRig() { rig.Connect(); }
  std::string Path(const std::string& name) const { return dir.file(name); }
  void Choose(const std::string& name) {
    rig.svc.dialogs.NextFile(Path(name));
    rig.core->RecordTo();
  }
  // One tick with a frame: the counter moved by dCount counts, 0.15 s later.
  void Tick(int32_t dCount = 1, int status = 0) {
    count += dCount;
    time += 15;
    rig.Frame(count, time, status, false, count - 50, count, count + 50);
    rig.Tick();
  }
};

// Commands in a byte stream from the recorder.
struct SentCommand {
  uint8_t code;
  int32_t value = 0, halfWidth = 0;
};
inline std::vector<SentCommand> ParseCommands(const std::vector<uint8_t>& b) {
  std::vector<SentCommand> out;
  for (size_t i = 0; i < b.size();) {
    SentCommand c{b[i]};
    if (b[i] == kCmdSetCount && i + 6 <= b.size()) {
      c.value = static_cast<int32_t>(b[i + 1] | b[i + 2] << 8 | b[i + 3] << 16 | static_cast<uint32_t>(b[i + 4]) << 24);
      i += 6;
    } else if (b[i] == kCmdSetWindow && i + 10 <= b.size()) {
      c.value = static_cast<int32_t>(b[i + 1] | b[i + 2] << 8 | b[i + 3] << 16 | static_cast<uint32_t>(b[i + 4]) << 24);
      c.halfWidth =
          static_cast<int32_t>(b[i + 5] | b[i + 6] << 8 | b[i + 7] << 16 | static_cast<uint32_t>(b[i + 8]) << 24);
      i += 10;
    } else {
      i += 1;
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace qv::test
