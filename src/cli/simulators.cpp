/*
 * Turns command-line text and recorded or synthesized data into what the simulated devices run on:
 * an instrument image, a list of faults, a counter's motion script. The factories move an image
 * into an Impl, and AddFaults then adds to the simulator inside it, while the platform sources
 * supply Start and Port. Bad user text is thrown as UsageError, but an unreadable data file comes
 * back as null with a message. Stopping goes through one flag that the signal handler sets and the
 * serving loop polls.
 */
#include "cli/simulators.h"

#include <csignal>
#include <vector>

#include "cli/args.h"
#include "cli/simulators_impl.h"

namespace qv::cli {
namespace {

// Empty pieces are kept: "a,,b" gives "a", "", "b", and an empty text gives one empty piece. The
// result therefore has at least one element, which ParseFaults relies on when it reads fields[0].
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t at = s.find(sep, start);
    out.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return out;
}

int64_t Number(const std::string& key, const std::string& text) {
  if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) {
    int64_t v = 0;
    const std::string digits = text.substr(2);
    // Eight digits at most keep the value within 0xFFFFFFFF, so the int64_t sum below cannot
    // overflow. For example "0x1F" gives 1 * 16 + 15 = 31.
    if (digits.empty() || digits.size() > 8) throw UsageError("сбой: неправильное число " + key + "=" + text);
    for (char c : digits) {
      const int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
      if (d < 0) throw UsageError("сбой: неправильное число " + key + "=" + text);
      v = v * 16 + d;
    }
    return v;
  }
  auto n = ParseInteger(text);
  if (!n) throw UsageError("сбой: неправильное число " + key + "=" + text);
  return *n;
}

// The text "silence,times=2;line-break" gives two faults, the first with times 2. Fields that are
// not named keep the defaults of sim::Fault, and a key given twice takes its last value.
std::vector<sim::Fault> ParseFaults(const std::string& syntax) {
  static const std::pair<const char*, sim::FaultKind> kKinds[] = {
      {"silence", sim::FaultKind::Silence},             {"missing-echo", sim::FaultKind::MissingEcho},
      {"stale-bytes", sim::FaultKind::StaleBytes},       {"slow-answer", sim::FaultKind::SlowAnswer},
      {"wrong-checksum", sim::FaultKind::WrongChecksum}, {"short-answer", sim::FaultKind::ShortAnswer},
      {"line-break", sim::FaultKind::LineBreak},         {"framing-error", sim::FaultKind::FramingError},
  };
  std::vector<sim::Fault> faults;
  for (const std::string& item : Split(syntax, ';')) {
    // Lets an empty text or a trailing ";" pass without a fault.
    if (item.empty()) continue;
    const std::vector<std::string> fields = Split(item, ',');
    sim::Fault f;
    bool known = false;
    for (const auto& k : kKinds)
      if (fields[0] == k.first) {
        f.kind = k.second;
        known = true;
      }
    if (!known) throw UsageError("неизвестный вид сбоя " + fields[0]);
    for (size_t i = 1; i < fields.size(); ++i) {
      const std::string& field = fields[i];
      const size_t eq = field.find('=');
      // Without "=" eq is npos, and substr then takes the whole field, so a bare flag becomes its
      // own key with an empty value.
      const std::string key = field.substr(0, eq);
      const std::string value = eq == std::string::npos ? std::string() : field.substr(eq + 1);
      // The flag takes no value: "after-echo=1" fails this test and ends as an unknown field.
      if (key == "after-echo" && eq == std::string::npos) {
        f.afterEcho = true;
      } else if (key == "command") {
        f.command = static_cast<int>(Number(key, value));
        if (f.command < 0 || f.command > 255) throw UsageError("сбой: команда вне 0..255: " + value);
      } else if (key == "page") {
        f.page = static_cast<int>(Number(key, value));
      } else if (key == "times") {
        // -1 stands for no limit on the repetitions.
        f.times = value == "all" ? -1 : static_cast<int>(Number(key, value));
      } else if (key == "delay") {
        f.delayMs = static_cast<int>(Number(key, value));
      } else if (key == "keep") {
        f.keepBytes = static_cast<int>(Number(key, value));
      } else if (key == "bytes") {
        // Each byte takes two digits: "0AFF" is read as "0x0A" and "0xFF" and gives 10 and 255. An
        // odd count would leave a half byte at the end.
        if (value.empty() || value.size() % 2 != 0)
          throw UsageError("сбой: bytes= требует пар шестнадцатеричных цифр");
        for (size_t j = 0; j < value.size(); j += 2)
          f.bytes.push_back(static_cast<uint8_t>(Number(key, "0x" + value.substr(j, 2))));
      } else {
        throw UsageError("сбой: неизвестное поле " + field);
      }
    }
    faults.push_back(f);
  }
  return faults;
}

// A signal handler may portably write little more than a volatile sig_atomic_t, so the handler
// does nothing else and the loop does the waiting. The flag is not reset here: once set, later
// StopRequested calls stay true.
volatile std::sig_atomic_t gStop = 0;
extern "C" void OnStopSignal(int) { gStop = 1; }

}  // namespace

void InstallStopHandler() {
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
#ifdef SIGHUP
  std::signal(SIGHUP, OnStopSignal);
#endif
}

bool StopRequested() { return gStop != 0; }

sim::InstrumentImage ImageOfRun(const sim::SynthesizedRun& run) {
  sim::InstrumentImage image;
  image.chars.assign(run.charBuf.begin(), run.charBuf.end());
  image.status.assign(run.statusBuf.begin(), run.statusBuf.end());
  // The version is asked only after the record bytes are in place, as the record size and the
  // memory base below depend on it.
  const int version = image.Version();
  if (version == 0) image.chars.resize(qv::kCharBasicSize);
  image.memory = run.image;
  // Versions 0, 1 and 2 have their memory start at address 512, later ones at 0.
  image.memoryBase = version < 3 ? 512 : 0;
  return image;
}

InstrumentOnPty::InstrumentOnPty(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
InstrumentOnPty::~InstrumentOnPty() = default;

std::unique_ptr<InstrumentOnPty> InstrumentOnPty::FromFile(const std::string& path, std::string& error) {
  sim::InstrumentImage image;
  std::string why;
  if (!sim::LoadB3d(path, &image, &why)) {
    error = "Ошибка при попытке открыть для чтения файл " + path;
    return nullptr;
  }
  // The constructor is private, so make_unique could not reach it; the new expression stands
  // inside a member, which can.
  return std::unique_ptr<InstrumentOnPty>(new InstrumentOnPty(std::make_unique<Impl>(std::move(image))));
}

std::unique_ptr<InstrumentOnPty> InstrumentOnPty::FromRun(const sim::SynthesizedRun& run) {
  return std::unique_ptr<InstrumentOnPty>(new InstrumentOnPty(std::make_unique<Impl>(ImageOfRun(run))));
}

std::unique_ptr<InstrumentOnPty> InstrumentOnPty::Default() {
  return std::unique_ptr<InstrumentOnPty>(new InstrumentOnPty(std::make_unique<Impl>(sim::SampleImage())));
}

void InstrumentOnPty::AddFaults(const std::string& syntax) {
  // The whole text is parsed before the first fault is added, so a UsageError leaves the simulator
  // as it was.
  for (const sim::Fault& f : ParseFaults(syntax)) impl_->sim.AddFault(f);
}

// Every known name shares the type, step and mark spacing set first; "silent" differs from these
// only in its flag. Lengths are in centimetres, so a spacing of 1000 is a mark every 10 m.
sim::CounterSimConfig CounterScenario(const std::string& name, bool* silent) {
  sim::CounterSimConfig c;
  c.counterType = 1;
  c.stepCm = 1.0;
  c.markSpacingCm = 1000;
  *silent = false;
  if (name == "run") {
    // Pairs of duration in ms and speed in cm/s, positive downwards: 50000 ms at 200 cm/s is 10000
    // cm, or 100 m, and the last leg at -200 brings it back to the start.
    c.motion = {{2000, 0}, {50000, 200}, {30000, 0}, {50000, -200}};
  } else if (name == "descent") {
    c.motion = {{1000, 0}, {3600000, 150}};
  } else if (name == "stand") {
    c.startDepthCm = 25000;
  } else if (name == "silent") {
    *silent = true;
  } else {
    throw UsageError("неизвестный сценарий счётчика " + name);
  }
  return c;
}

}  // namespace qv::cli
