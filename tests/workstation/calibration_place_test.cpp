// The calibration file of the loaded instrument: the settings' folder first,
// then a Cdata folder beside the data file; when neither holds it the user is
// told where it was looked for and where the folder is set.
#include <gtest/gtest.h>

#include <filesystem>

#include "settings/environment.h"
#include "sim/synth.h"
#include "support/scripted_services.h"
#include "workstation/calibration_place.h"
#include "workstation/workstation.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

class CalibrationPlace : public ::testing::Test {
 protected:
  // Only data/ is created. RezDir names a folder that exists only once a test has calibration
  // written there through Synthesize.
  void SetUp() override {
    fs::create_directories(dir.path() / "data");
    params.RezDir = dir.file("Cdata");  // a first run's default: not there
    params.BankDir = dir.file("data");
  }
  // A data file in data/ whose calibration goes to `calibrationDir`.
  std::string Synthesize(InstrumentModel model, const char* name, const fs::path& calibrationDir) {
    // Makes missing parents too and accepts a folder that already exists. The data file goes to
    // data/ whatever the argument, so a test varies only the place of the calibration.
    fs::create_directories(calibrationDir);
    const std::string path = (dir.path() / "data" / name).string();
    sim::SynthesizeRun(sim::StandardRun(model, 5), model, path, calibrationDir.string());
    return path;
  }
  std::string LastStatus() const { return s.status.last(1); }

  TempDir dir;
  CXQVLparams params;
  // Each Workstation gets its services from here; as a local of the test body it is destroyed
  // before this member.
  ScriptedServices s;
};

TEST_F(CalibrationPlace, NoneOfTheFoldersHoldsIt) {
  const std::string path = Synthesize(ModelThird, "run.b3d", dir.path() / "elsewhere");
  Workstation ws(params, s.services());
  ASSERT_TRUE(ws.OpenDataFile(path));
  // A missing calibration does not make opening fail: it is recorded in the flag and the status
  // line, and only Calculate refuses.
  EXPECT_TRUE(ws.calibrationMissing);
  const std::string number = std::to_string(ws.missingCalibration);
  EXPECT_EQ(LastStatus(), "Не найден файл градуировки прибора " + number + ".rez");

  EXPECT_FALSE(ws.Calculate());
  // The count covers opening as well, so the single message shows that opening the file raised
  // none.
  ASSERT_EQ(s.notifier.texts().size(), 1u);
  const std::string text = s.notifier.texts()[0];
  // The folders stand in search order: RezDir, then data/Cdata, because run.b3d lies in data/.
  EXPECT_EQ(text, "Не найден файл градуировки прибора " + number + ".rez.\nОн искался в папках:\n  " + params.RezDir +
                      "\n  " + (dir.path() / "data" / "Cdata").string() +
                      "\nПапка файлов градуировки задаётся в окне \"Настройка -> Параметры...\" на странице "
                      "\"Подключение прибора\".");
  EXPECT_EQ(s.notifier.messages()[0].request.caption, "Внимание");
}

TEST_F(CalibrationPlace, FoundBesideTheDataFileOrInTheSettingsFolder) {
  const struct {
    const char* where;
    InstrumentModel model;
    const char* name;
  } cases[] = {{"data/Cdata", ModelThird, "run.b3d"},
               {"data/Cdata", ModelSecond, "run.qvb"},
               {"Cdata", ModelThird, "run.b3d"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.where) + " " + c.name);
    // Both folders are emptied of earlier cases. Otherwise the calibration left in data/Cdata by
    // the first case could still be found in the third, which is meant to use Cdata alone.
    fs::remove_all(dir.path() / "Cdata");
    fs::remove_all(dir.path() / "data" / "Cdata");
    const std::string path = Synthesize(c.model, c.name, dir.path() / c.where);
    // The notifier is shared by the cases, and the last check of each expects it to be empty.
    s.notifier.Clear();
    Workstation ws(params, s.services());
    ASSERT_TRUE(ws.OpenDataFile(path));
    EXPECT_FALSE(ws.calibrationMissing);
    // The case writes its folder with a slash; make_preferred turns it into the platform's
    // separator, as the workstation reports it.
    EXPECT_EQ(ws.CalibrationFolder(), (dir.path() / c.where).make_preferred().string());
    ASSERT_TRUE(ws.Calculate()) << (s.notifier.texts().empty() ? "" : s.notifier.texts().back());
    EXPECT_NE(ws.channels[0], nullptr);
    EXPECT_TRUE(s.notifier.texts().empty());
  }
}

TEST(CalibrationFolders, TheSettingsFolderThenCdataBesideTheFile) {
  const std::string sep(1, PathSeparator(NativePathStyle()));
  const std::string beside = "/d" + sep + "Cdata";
  // These rows are compared as text, and none of the folders is created. A bare run.b3d has no
  // folder part, so its second place is the relative Cdata with no separator in front.
  const struct {
    std::string calibrationDir;
    std::string dataFile;
    std::vector<std::string> folders;
  } cases[] = {
      {"/c/Cdata", "/d/run.b3d", {"/c/Cdata", beside}},
      {beside, "/d/run.b3d", {beside}},  // the same folder is tried once
      {"/c/Cdata", "", {"/c/Cdata"}},    // a reading: no file yet
      {"/c/Cdata", "run.b3d", {"/c/Cdata", "Cdata"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CalibrationFolders(c.calibrationDir, c.dataFile), c.folders) << c.calibrationDir << " " << c.dataFile;
}

}  // namespace
}  // namespace qv::test
