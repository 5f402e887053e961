// The device subcommands end to end, each side its own process: quorvel read
// against quorvel simulate instrument, quorvel record against quorvel
// simulate counter, over pseudo-terminals and the real serial link; and the
// demo.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/cli_fixture_posix.h"
#include "depth/depth_log.h"
#include "recorder/mervik_file.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// The instrument's running clock: the first word of the state block, which
// stands at 512 in the status block after the 272 bytes of characteristics.
constexpr size_t kClockAt = 272 + 512;

// A short third-model run: a few kilobytes to read at 38400 baud.
sim::RunDescription ShortRun() {
  sim::RunDescription r = sim::StandardRun(ModelThird, 5);
  r.profile = sim::StandardProfile({{100, 120}}, 2.0, 20);
  sim::SynthInstruction wait;
  wait.waiting = true;
  wait.durationS = 10;
  sim::SynthInstruction log;
  log.durationS = 400;
  log.channelSet = 0x0003;
  log.pressureIntervalS = 1;
  log.channelIntervalsS = {2, 1, 1, 1};
  r.instructions = {wait, log};
  r.pauses = {};
  return r;
}

class DevicesIntegration : public CliTest {
 protected:
  std::string ShortFile() {
    fs::create_directories(RezDir());
    const std::string path = dir.file("instrument.b3d");
    const sim::RunDescription run = ShortRun();
    sim::SynthesizeRun(run, run.model, path, RezDir());
    return path;
  }
};

TEST_F(DevicesIntegration, ReadGivesTheSimulatedInstrumentsRecordsAndMemory) {
  const std::string source = ShortFile();
  BackgroundQuorvel sim({"simulate", "instrument", "--data", source}, Env());
  const std::string port = sim.Port();
  ASSERT_EQ(port.rfind("/dev/", 0), 0u) << port;

  const std::string out = dir.file("read.b3d");
  const ProcessResult r = Quorvel({"read", "--port", port, "-o", out});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, out + "\n");
  // Characteristics, status block and memory image as the instrument holds
  // them; only the instrument's clock at the head of the state block has
  // moved on.
  auto want = ReadFileBytes(source);
  auto got = ReadFileBytes(out);
  ASSERT_EQ(got.size(), want.size());
  ASSERT_GT(want.size(), kClockAt + 4);
  auto withoutClock = [](std::vector<uint8_t> b) {
    std::fill(b.begin() + kClockAt, b.begin() + kClockAt + 4, 0);
    return b;
  };
  EXPECT_TRUE(withoutClock(got) == withoutClock(want));
  EXPECT_FALSE(fs::exists(out + ".tmp"));
  EXPECT_NE(r.err.find("Чтение завершено"), std::string::npos) << r.err;

  // The file read is a data file the tool processes like any other.
  const ProcessResult info = Quorvel({"info", out, "--json"});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  EXPECT_EQ(info.out, Quorvel({"info", source, "--json"}).out);

  // The state alone: the records, no memory.
  const std::string state = dir.file("state.b3d");
  const ProcessResult s = Quorvel({"read", "--port", port, "--state-only", "-o", state});
  ASSERT_EQ(s.exitCode, 0) << s.err;
  const auto records = withoutClock(ReadFileBytes(state));
  ASSERT_EQ(records.size(), 272u + 1056u);
  want = withoutClock(want);
  const auto differs = std::mismatch(records.begin(), records.end(), want.begin());
  EXPECT_TRUE(differs.first == records.end()) << "first difference at byte " << (differs.first - records.begin());
  EXPECT_EQ(sim.Stop(), 0);
}

#ifdef QUORVEL_TEST_D2XX_PATH
TEST_F(DevicesIntegration, ReadThroughAnFtdiAdapterBySerialNumber) {
  const std::string source = ShortFile();
  std::map<std::string, std::string> env = Env();
  env["QUORVEL_D2XX_LIBRARY"] = QUORVEL_TEST_D2XX_PATH;
  env["QUORVEL_D2XX_DEVICES"] = "TSLY0001|Adapter A;DEPC0002|Adapter B";
  env["QUORVEL_D2XX_SIM_FILE"] = source;
  env["QUORVEL_D2XX_SIM_PACE"] = "0";
  const std::string out = dir.file("usb.b3d");
  const ProcessResult r = RunQuorvel({"read", "--port", "Adapter B", "--usb", "DEPC0002", "-o", out}, env);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto want = ReadFileBytes(source);
  auto got = ReadFileBytes(out);
  ASSERT_EQ(got.size(), want.size());
  std::fill(want.begin() + kClockAt, want.begin() + kClockAt + 4, 0);
  std::fill(got.begin() + kClockAt, got.begin() + kClockAt + 4, 0);
  EXPECT_TRUE(got == want);

  // An adapter that is not there: the system's message for a USB port.
  const ProcessResult missing = RunQuorvel({"read", "--port", "Adapter C", "--usb", "NONE0003", "-o", out}, env);
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("Проверьте, подключено ли устройство"), std::string::npos) << missing.err;
}
#endif

TEST_F(DevicesIntegration, ASilentInstrumentIsReportedAndNothingIsWritten) {
  BackgroundQuorvel sim({"simulate", "instrument", "--faults", "silence,times=all"}, Env());
  const std::string port = sim.Port();
  ASSERT_FALSE(port.empty());
  const std::string out = dir.file("never.b3d");
  const ProcessResult r = Quorvel({"read", "--port", port, "-o", out});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Инициализация не выполнена"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(DevicesIntegration, RecordWritesTheRecordersDepthFileSeries) {
  BackgroundQuorvel counter({"simulate", "counter", "--scenario", "descent"}, Env());
  const std::string port = counter.Port();
  ASSERT_FALSE(port.empty());
  const ProcessResult r = Quorvel({"record", "--port", port, "-o", dir.file("well.log"), "--seconds", "4"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string file = dir.file("well.0.log");
  EXPECT_EQ(r.out, file + "\n");
  EXPECT_NE(r.err.find("Регистрация ведется в файл " + file), std::string::npos) << r.err;

  const auto bytes = ReadFileBytes(file);
  ASSERT_GT(bytes.size(), kDepthHeaderSize + 10 * kDepthRecordSize);
  EXPECT_TRUE(IsRecorderDepthFile(bytes.data(), bytes.size()));
  EXPECT_EQ((bytes.size() - kDepthHeaderSize) % kDepthRecordSize, 0u);
  // The workstation reads it; the tool goes down at 1.5 m/s after a second.
  TDepthLog log;
  ASSERT_NO_THROW(log.Load(file));
  ASSERT_GT(log.count(), 10);
  for (int i = 1; i < log.count(); ++i) {
    EXPECT_GE(log.GetPoint(i)->depthM, log.GetPoint(i - 1)->depthM);
    EXPECT_GE(log.TimeMs(i), log.TimeMs(i - 1));
  }
  EXPECT_GT(log.GetPoint(log.count() - 1)->depthM, 2.0f);
  EXPECT_LT(log.GetPoint(log.count() - 1)->depthM, 8.0f);

  // A second recording continues the series.
  const ProcessResult again = Quorvel({"record", "--port", port, "-o", dir.file("well.log"), "--seconds", "2"});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.out, dir.file("well.1.log") + "\n");
}

TEST_F(DevicesIntegration, RecordWithoutACounterFails) {
  struct Case {
    const char* what;
    std::vector<std::string> simArgs;  // empty: no simulator, a port that does not exist
    const char* message;
  } cases[] = {
      {"missing port", {}, "не может использоваться"},
      {"silent counter", {"simulate", "counter", "--scenario", "silent"}, "файл глубины не записан"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<BackgroundQuorvel> counter;
    std::string port = dir.file("no-such-port");
    if (!c.simArgs.empty()) {
      counter = std::make_unique<BackgroundQuorvel>(c.simArgs, Env());
      port = counter->Port();
    }
    const ProcessResult r = Quorvel({"record", "--port", port, "-o", dir.file("w.log"), "--seconds", "2"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
  }
}

TEST_F(DevicesIntegration, DemoWritesEveryFile) {
  const std::string demo = dir.file("demo");
  const ProcessResult r = Quorvel({"demo", demo});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> files = {"Cdata/1302.rez", "demo.0.log", "demo.b3d", "demo.tbl", "demo.las"
#ifdef QUORVEL_CLI_HAS_PLOT
                                          ,
                                          "demo.pdf"
#endif
  };
  for (const std::string& f : files) {
    const std::string path = demo + "/" + f;
    EXPECT_NE(r.out.find(path + "\n"), std::string::npos) << path << "\n" << r.out;
    ASSERT_TRUE(fs::exists(path)) << path;
    EXPECT_GT(fs::file_size(path), 1000u) << path;
  }
  // The data file came over the line and processes: table and LAS of it
  // again equal the demo's.
  const ProcessResult table = Quorvel({"table", demo + "/demo.b3d", "--rez-dir", demo + "/Cdata", "--depth",
                                       demo + "/demo.0.log", "-o", dir.file("again.tbl")});
  ASSERT_EQ(table.exitCode, 0) << table.err;
  EXPECT_TRUE(ReadFileBytes(dir.file("again.tbl")) == ReadFileBytes(demo + "/demo.tbl"));
  const auto las = ReadFileBytes(demo + "/demo.las");
  const std::string text(las.begin(), las.end());
  EXPECT_EQ(text.rfind("~Version information\r\n", 0), 0u);
  EXPECT_NE(text.find("  STEP.M                          0.100: Depth increment\r\n"), std::string::npos);
}

}  // namespace
}  // namespace qv::test
