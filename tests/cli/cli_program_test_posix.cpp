// quorvel program and quorvel plan end to end: a mission file into quorvel
// simulate instrument over a pseudo-terminal and the real serial link, then
// the state read back shows the same instructions.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/cli_fixture_posix.h"
#include "instrument/instructions.h"
#include "instrument/mission_file.h"
#include "instrument/third_model.h"

namespace qv::test {
namespace {

// Four instructions after the header. The tests expect the count 4, the one-hour wait as №2 and
// the memory-full measurement as №4, so a change of order or number here has to be followed there.
const std::string kPlan =
    "quorvel-plan 1\n"
    "measure; time; 10 min; P=1, T=2\n"
    "wait; time; 0d 1h 0m 0s\n"
    "measure; upper-pressure; 5; P=10\n"
    "measure; memory-full; ; P=10\n";

class ProgramIntegration : public CliTest {
 protected:
  // An instrument of the format version that has recorded a short run.
  std::string Instrument(int version) {
    sim::RunDescription run = sim::StandardRun(ModelThird, 3);
    // Versions 3 and up get build 4 and release 3, lower ones build 1 and release 0. Running a
    // test with versions 4 and 2 therefore covers both branches.
    run.third.formatVersion = version;
    run.third.firmwareBuild = version >= 3 ? 4 : 1;
    run.third.firmwareRelease = version >= 3 ? 3 : 0;
    sim::SynthInstruction log;
    log.durationS = 120;
    log.channelSet = 0x0003;
    // A single 120 s instruction replaces the standard ones, so an instrument that nobody has
    // reprogrammed reads back exactly one item.
    run.instructions = {log};
    run.pauses.clear();
    std::filesystem::create_directories(RezDir());
    // The version in the name keeps instruments of different versions apart within one test; the
    // same version overwrites its earlier file.
    const std::string path = dir.file("instrument" + std::to_string(version) + ".b3d");
    sim::SynthesizeRun(run, run.model, path, RezDir());
    return path;
  }
  std::string PlanFile(const std::string& text) {
    // Each call replaces list.plan, so a plan lasts only until the next call in the same test.
    const std::string path = dir.file("list.plan");
    WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    return path;
  }
  // The instrument's state, read through the tool, opened in the core.
  std::vector<PanelItem> StateItems(const std::string& port, CoreSession& core) {
    const std::string out = dir.file("state.b3d");
    // The checks here are EXPECT because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns one.
    const ProcessResult r = Quorvel({"read", "--port", port, "--state-only", "-o", out});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(core.Open(out));
    // The items are returned as a copy; the caller keeps the core because it may also need the
    // characteristics that were read.
    return core.ws->panel.items;
  }
};

TEST_F(ProgramIntegration, TheListGoesIntoTheInstrumentAndItsStateShowsIt) {
  for (int version : {4, 2}) {
    SCOPED_TRACE(version);
    const std::string data = Instrument(version);
    // Declared inside the loop, so its destructor stops this simulator before the next version
    // starts its own.
    BackgroundQuorvel instrument({"simulate", "instrument", "--data", data}, Env());
    const std::string port = instrument.Port();
    // An empty port means that no "PORT " line came within FirstLine's default 5 seconds; nothing
    // after this could work.
    ASSERT_FALSE(port.empty());
    const ProcessResult r =
        Quorvel({"program", "--port", port, "--plan", PlanFile(kPlan), "--yes", "--rez-dir", RezDir()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Прибор запрограммирован: инструкций 4\n"), std::string::npos) << r.out;
    // Progress is expected on stderr and the final result on stdout, so the two are searched
    // separately.
    EXPECT_NE(r.err.find("Перезапуск прибора для выполнение записанных инструкций: 95 %"), std::string::npos);

    CoreSession core(RezDir());
    const std::vector<PanelItem> items = StateItems(port, core);
    // The identity comes from the state just read back. Parsing the same plan text for it gives
    // the expected list independently of the tool's own run.
    const InstrumentId id = DecodeCharacteristics(core.ws->data.CharBuf);
    const MissionLoad list = ReadMissionText(kPlan, id);
    ASSERT_TRUE(list.ok) << list.error;
    ASSERT_EQ(items.size(), 4u);
    for (size_t i = 0; i < items.size(); ++i) {
      const InstructionText t = TInstrTxt(list.list[i]);
      // The channel suffix appears only when the instruction has channels; otherwise the panel
      // shows the mode alone.
      EXPECT_EQ(items[i].text, t.mode + (t.channels.empty() ? "" : " Вкл. каналы: " + t.channels)) << i;
    }
    EXPECT_EQ(items[0].caption, ">1") << "the new list runs from its first instruction";
  }
}

TEST_F(ProgramIntegration, WithoutYesOnlyTheCheckAndNothingWritten) {
  const std::string data = Instrument(5);
  BackgroundQuorvel instrument({"simulate", "instrument", "--data", data}, Env());
  const std::string port = instrument.Port();
  // The synthesized instrument's memory is what its run filled: ten hours do not fit.
  const ProcessResult r = Quorvel(
      {"program", "--port", port, "--plan", PlanFile("quorvel-plan 1\nmeasure; time; 10 h; P=1\n"), "--rez-dir",
       RezDir()});
  // A list that overfills the memory is only a warning here: the check still exits with 0.
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("№1: измерение 10 ч."), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("Внимание: Память прибора заполнится через"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("Внимание"), std::string::npos) << "problems go to stderr";
  CoreSession core(RezDir()), before(RezDir());
  // The data file behind the simulator, opened directly, gives the list to compare with the one
  // read over the port afterwards.
  ASSERT_TRUE(before.Open(data));
  const std::vector<PanelItem> items = StateItems(port, core);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].text, before.ws->panel.items.at(0).text) << "the instrument's own list stays";
}

TEST_F(ProgramIntegration, ABadLineOrAFailingStepIsReported) {
  const std::string data = Instrument(4);
  {
    BackgroundQuorvel instrument({"simulate", "instrument", "--data", data}, Env());
    const ProcessResult r = Quorvel({"program", "--port", instrument.Port(), "--plan",
                                     PlanFile("quorvel-plan 1\nwait; time; 1h\nmeasure; time; 1 h; P=1, GK\n"),
                                     "--yes"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Строка 3: канал GK не поддерживается этим прибором"), std::string::npos) << r.err;
    // The valid wait before the bad line is not written either: one bad line refuses the whole
    // list before programming begins.
    EXPECT_EQ(r.err.find("Запись инструкций"), std::string::npos) << "nothing was programmed";
  }
  struct Case {
    int version;
    const char* faults;
    const char* message;
  };
  // Each row silences one command of the simulator and expects the message of the step that
  // depends on it. The version matters too, as the flash-memory message is provoked on version 2.
  const Case cases[] = {
      {4, "silence,command=0xBC,times=all", "Ошибка: Прибор не отвечает на команду остановки измерений, ошибка: 1"},
      {4, "silence,command=0xB6,times=4",
       "Ошибка: Инструкции не удалось правильно запрограммировать ! Возможен сбой в приборе или в линии связи с "
       "прибором !"},
      {2, "silence,command=0xE6,times=all",
       "Ошибка: Прибор не отвечает на команду записи инструкций во флэш-память, ошибка: 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faults);
    BackgroundQuorvel instrument({"simulate", "instrument", "--data", Instrument(c.version), "--faults", c.faults},
                                 Env());
    const ProcessResult r = Quorvel({"program", "--port", instrument.Port(), "--plan", PlanFile(kPlan), "--yes"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The success line must be absent as well, so a failure cannot be reported next to a claim
    // that the instrument was programmed.
    EXPECT_EQ(r.out.find("запрограммирован"), std::string::npos);
  }
}

TEST_F(ProgramIntegration, PlanChecksAListForTheInstrumentOfADataFile) {
  const std::string data = Instrument(5);
  const ProcessResult r = Quorvel({"plan", PlanFile(kPlan), "--instrument", data, "--rez-dir", RezDir()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // rfind with position 0 matches only at the start, so the memory line has to be the very first
  // output.
  EXPECT_EQ(r.out.rfind("Память прибора: ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("№2: ожидание 1 ч."), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("№4: до заполнения памяти"), std::string::npos) << r.out;

  // Neither the port nor the plan can be opened. Expecting the plan's message at the start of
  // stderr fixes the order: the plan is read before the port is tried.
  const ProcessResult missing = Quorvel({"program", "--port", "/dev/null/none", "--plan", dir.file("none.plan")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err.rfind("Не удалось прочитать файл " + dir.file("none.plan"), 0), 0u) << missing.err;

  const ProcessResult bad = Quorvel({"plan", PlanFile("quorvel-plan 1\nmeasure; ring; ; P=1\n"), "--instrument", data});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.err.find("Строка 2: прибор не работает с памятью по кольцу"), std::string::npos) << bad.err;

  const ProcessResult second =
      Quorvel({"plan", PlanFile(kPlan), "--instrument", Synthesize(ModelSecond, "second.qvb")});
  // A file of another model is a failure of the data and exits with 1, while the missing option
  // below is a usage error and exits with 2.
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_NE(second.err.find("описывает другой прибор"), std::string::npos) << second.err;
  EXPECT_EQ(Quorvel({"plan", PlanFile(kPlan)}).exitCode, 2) << "--instrument is required";
}

}  // namespace
}  // namespace qv::test
