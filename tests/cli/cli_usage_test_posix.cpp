// The tool's command line and its failures: usage errors exit with 2 and a
// usage line, failures with 1 and the system's own message, and the settings
// come from the workstation's store.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/cli_fixture_posix.h"
#include "export/table_files.h"
#include "export/table_layout.h"
#include "settings/registry_store.h"

namespace qv::test {
namespace {

TEST_F(CliTest, UsageErrorsExitWithTwoAndAUsageLine) {
  // A valid data file, so that in the cases using it the command line is the only thing wrong.
  const std::string file = Synthesize(ModelThird, "run.b3d");
  struct Case {
    std::vector<std::string> args;
    const char* says;  // in stderr
  } cases[] = {
      {{}, "Использование: quorvel SUBCOMMAND"},
      {{"convert", file}, "неизвестная подкоманда convert"},
      {{"info"}, "Использование: quorvel info FILE [--json]"},
      {{"info", file, "--bogus"}, "неизвестный параметр --bogus"},
      {{"info", file, "other"}, "лишний аргумент other"},
      {{"table", file}, "не указан параметр -o"},
      {{"table", file, "-o"}, "не указано значение"},
      {{"las", file, "--by-depth", "0.3", "-o", dir.file("x.las")}, "шаг по глубине"},
      {{"las", file, "--by-time", "7", "-o", dir.file("x.las")}, "шаг по времени"},
      {{"plot", file, "-o", dir.file("x.gif")}, ".png или .pdf"},
      {{"read", "-o", dir.file("x.b3d")}, "не указан параметр --port"},
      {{"simulate"}, "instrument или counter"},
      {{"simulate", "instrument", "--faults", "thunder"}, "неизвестный вид сбоя thunder"},
      {{"simulate", "counter", "--scenario", "flood"}, "неизвестный сценарий счётчика flood"},
      {{"record", "--port", "/dev/null", "-o", dir.file("w.log"), "--seconds", "0"}, "неправильное время записи"},
  };
  // Every case must give its own message and the usage line together on stderr and leave stdout
  // empty, so a script reading stdout never takes an error for data. The joined arguments name the
  // failing case in the trace.
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    const ProcessResult r = Quorvel(c.args);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Использование: quorvel"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
  // The two las cases name this output with a bad step, so its absence shows that arguments are
  // checked before the file is created.
  EXPECT_FALSE(std::filesystem::exists(dir.file("x.las")));
}

TEST_F(CliTest, HelpListsEverySubcommand) {
  const ProcessResult all = Quorvel({"--help"});
  ASSERT_EQ(all.exitCode, 0);
  // Each entry joins a subcommand with the start of its arguments, so the bare name elsewhere in
  // the help is not enough to match.
  for (const char* sub : {"info FILE", "samples FILE", "table FILE", "las FILE", "read --port", "simulate instrument",
                          "simulate counter", "record --port", "plot FILE", "demo [DIR]"})
    EXPECT_NE(all.out.find(sub), std::string::npos) << sub;
  // After a subcommand, --help has to describe that subcommand and its options, and still exit
  // with 0.
  const ProcessResult one = Quorvel({"las", "--help"});
  ASSERT_EQ(one.exitCode, 0);
  EXPECT_NE(one.out.find("Использование: quorvel las FILE"), std::string::npos);
  EXPECT_NE(one.out.find("--recording-points"), std::string::npos);
  EXPECT_NE(one.out.find("--rez-dir"), std::string::npos);
}

TEST_F(CliTest, FailuresGiveTheSystemsMessage) {
  const std::string good = Synthesize(ModelThird, "run.b3d");
  const std::string shortFile = dir.file("short.b3d");
  // Ten bytes are enough for the file to open but not to be read as a run, which separates the
  // reading error from the opening error of the missing file.
  WriteFileBytes(shortFile, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  const std::string missing = dir.file("missing.b3d");
  // A data file with no Cdata folder beside it.
  std::filesystem::create_directories(dir.file("alone"));
  // Only the run is copied, and its case also points --rez-dir at a folder that does not exist, so
  // the calibration can be found in neither place.
  std::filesystem::copy_file(good, dir.file("alone/run.b3d"));
  // says is a std::string because most messages contain paths of the temporary folder, built at
  // run time; a const char* into such a temporary would dangle. The port is a path in that folder
  // too, so the case does not depend on the serial ports of the machine.
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {"no such file", {"info", missing}, "Ошибка при попытке открыть для чтения файл " + missing},
      {"a file cut short", {"info", shortFile}, "Ошибка при чтении данных из файла " + shortFile},
      {"no calibration", {"samples", dir.file("alone/run.b3d"), "--rez-dir", dir.file("nowhere")},
       "Не найден файл градуировки прибора"},
      {"no depth file", {"table", good, "--rez-dir", RezDir(), "--depth", dir.file("none.log"), "-o", dir.file("t.tbl")},
       dir.file("none.log")},
      {"depth export without depth", {"las", good, "--rez-dir", RezDir(), "--by-depth", "0.1", "-o", dir.file("d.las")},
       "На графике нет никакой информации о глубине!"},
      {"no port", {"read", "--port", dir.file("ttyS9"), "-o", dir.file("r.b3d")},
       "Не удалось открыть для связи порт '" + dir.file("ttyS9") + "' {RS-232C}!"},
      {"a table that cannot be written", {"table", good, "--rez-dir", RezDir(), "-o", dir.file("no/such/dir/t.tbl")},
       "При создании файла " + dir.file("no/such/dir/t.tbl")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProcessResult r = Quorvel(c.args);
    // These command lines are well formed, so the exit code is 1 and not the 2 of a usage error.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // A port that does not open and a depth export without depth must not leave an output file
  // behind.
  EXPECT_FALSE(std::filesystem::exists(dir.file("r.b3d")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("d.las")));
}

TEST_F(CliTest, SettingsComeFromTheWorkstationsStore) {
  const std::string file = Synthesize(ModelThird, "run.b3d");
  // The workstation's settings as it writes them at exit: calibration
  // directory, and a table with ";" between its cells and no caption row.
  {
    // The block ends the writing store's lifetime before the tool is started on the same path.
    auto store = CreateFileRegistryStore(config.path());
    CXQVLparams p;
    p.RezDir = RezDir();
    p.TableProp.separator = ';';
    p.TableProp.caption = 0;
    ScriptedNotifier n;
    ASSERT_TRUE(WriteSettings(p, *store, n));
  }
  const std::string out = dir.file("t.tbl");
  // No --rez-dir is given, so the calibration directory can reach the tool only through the stored
  // settings.
  const ProcessResult r = Quorvel({"table", file, "-o", out});
  ASSERT_EQ(r.exitCode, 0) << r.err;

  CoreSession core(RezDir());
  // The reference table is built in this process with the same choices: no caption row here, and
  // ';' passed directly to SaveAlignedTable. The tool's file must equal it byte for byte.
  core.params.TableProp.caption = 0;
  ASSERT_TRUE(core.Open(file));
  ASSERT_TRUE(core.Calculate());
  TTableLayout table;
  table.Build(core.Channels(), core.ws->timeStart, core.ws->timeEnd, core.params.TableProp, core.params.PropChan);
  Services s = core.svc.services();
  ASSERT_EQ(SaveAlignedTable(table, dir.file("ref.tbl"), ';', s), TableSaveResult::Saved);
  const auto got = ReadFileBytes(out);
  EXPECT_TRUE(got == ReadFileBytes(dir.file("ref.tbl")));
  const std::string text(got.begin(), got.end());
  // The comparison alone would still pass if both files had the same wrong separator, so the text
  // itself is checked for ';' and for the absence of '|'.
  EXPECT_NE(text.find(';'), std::string::npos);
  EXPECT_EQ(text.find('|'), std::string::npos);
  // The tool reads the store but leaves it as it was.
  auto store = CreateFileRegistryStore(config.path());
  // A store object opened anew after the tool has run, so the value comes from what is stored now.
  // RezDir is kept under the name RezFiles, the one value compared here.
  store->OpenKey(kWorkstationKey);
  EXPECT_EQ(store->ReadString("RezFiles"), RezDir());
}

}  // namespace
}  // namespace qv::test
