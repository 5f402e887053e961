// Commands whose output would hold nothing useful, or far more rows than the
// data can fill, fail with a message (exit 1) and write nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "cli/cli_fixture_posix.h"
#include "settings/registry_store.h"

namespace qv::test {
namespace {

class QuorvelRefusals : public CliTest {
 protected:
  // Stores settings as the workstation writes them at exit, after `change`.
  template <class F>
  void StoreSettings(F change) {
    auto store = CreateFileRegistryStore(config.path());
    CXQVLparams p;
    p.RezDir = RezDir();
    change(p);
    ScriptedNotifier n;
    ASSERT_TRUE(WriteSettings(p, *store, n));
  }
  // Runs the command; expects exit 1, the message, and no output file.
  void ExpectRefused(std::vector<std::string> args, const std::string& says) {
    const std::string out = dir.file("out");
    args.insert(args.end(), {"-o", out});
    const ProcessResult r = Quorvel(args);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
};

TEST_F(QuorvelRefusals, NoComputedChannelWritesNothing) {
  const std::string file = Synthesize(ModelThird, "run.b3d");
  // Names without their terminating zero match no channel of the file.
  StoreSettings([](CXQVLparams& p) {
    for (auto& rec : p.PropChan) std::memset(rec.fullName, 'Z', sizeof rec.fullName);
  });
  ExpectRefused({"samples", file}, "Ни один канал не вычислен");
  ExpectRefused({"table", file}, "В таблице нет ни одного канала");
  ExpectRefused({"las", file, "--by-time", "5"}, "Нет каналов для экспорта в LAS");
}

TEST_F(QuorvelRefusals, ATableStepLongerThanTheRecordWritesNothing) {
  const std::string file = Synthesize(ModelThird, "run.b3d");
  for (int32_t step : {1000000, 0x7FFFFFFF}) {
    SCOPED_TRACE(step);
    StoreSettings([&](CXQVLparams& p) { p.TableProp.minStep = step; });
    ExpectRefused({"table", file}, "в таблице нет ни одной строки");
  }
  // The same from the command line.
  StoreSettings([](CXQVLparams&) {});
  ExpectRefused({"table", file, "--step", "1000000"}, "в таблице нет ни одной строки");
}

// The bundled third-model run with `patch` applied to its bytes, and its calibration.
template <class F>
std::string PatchedSampleRun(const TempDir& dir, F patch) {
  std::vector<uint8_t> bytes = ReadFileBytes(SampleFile("run-b3.b3d"));
  patch(bytes);
  const std::string path = dir.file("patched.b3d");
  WriteFileBytes(path, bytes);
  std::filesystem::copy(SampleFile("Cdata"), dir.file("Cdata"), std::filesystem::copy_options::recursive);
  return path;
}

TEST_F(QuorvelRefusals, DamagedTimesGiveNoHugeTable) {
  // The sample run is of format version 3: 272 bytes of characteristics, then
  // the status with the instruction records (16 bytes each) and, at 224, the
  // switch-on time.
  constexpr size_t kStatus = 272;
  struct Case {
    const char* what;
    void (*patch)(std::vector<uint8_t>&);
    const char* says;
  } cases[] = {
      // No switch-on time: the reference falls on the manufacture date, years
      // before the samples (635 million rows of a second).
      {"switch-on time none", [](std::vector<uint8_t>& b) { std::fill_n(b.begin() + kStatus + 224, 4, 0xFF); },
       "Строк получилось бы 635682900"},
      // Flipped bytes: the sensor periods of the recorded instructions read 0.
      {"sensor periods 0",
       [](std::vector<uint8_t>& b) {
         for (size_t i : {1, 2}) std::fill_n(b.begin() + kStatus + 16 * i + 7, 4, 0);
       },
       "короче, чем может записывать прибор"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir.file("Cdata"));
    const std::string file = PatchedSampleRun(dir, c.patch);
    ExpectRefused({"table", file, "--rez-dir", RezDir()}, c.says);
  }
}

}  // namespace
}  // namespace qv::test
