/*
 * Checks how a data set opens instrument files and how it saves a fresh reading. Opening picks a
 * family from the extension, derives the header length, splits the header into characteristics and
 * status, and maps the rest as the image. Saving writes the reading to a temporary file, asks for
 * a name, copies the file there and continues on the copy, or on the temporary file if that step
 * is cancelled or fails. Scripted services stand in for dialogs, messages and the status display,
 * so each test queues its answers before the call and inspects what was recorded afterwards.
 */
#include "data/data_set.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/binary.h"
#include "common/last_error.h"
#include "instrument/first_model.h"
#include "support/fixtures.h"
#include "support/scripted_services.h"

namespace qv {
namespace {

using test::ReadFileBytes;
using test::kNoSuchDirectory;
using test::ScriptedServices;
using test::TempDir;
using test::WriteFileBytes;

// A file of `header` bytes whose first word carries the format version, then the image.
std::vector<uint8_t> MakeFile(size_t header, uint16_t firstWord, size_t imageLen) {
  // The byte pattern makes neighbouring bytes differ, so a block taken from a slightly wrong
  // offset fails the comparison. The first word is written after the fill, or the pattern would
  // overwrite it; the file must therefore have at least 2 bytes.
  std::vector<uint8_t> f(header + imageLen);
  for (size_t i = 0; i < f.size(); ++i) f[i] = static_cast<uint8_t>(i * 7 + 3);
  PutU16(f.data(), firstWord);
  return f;
}

// The result of one opening, with the number of times the split hook ran.
struct Opened {
  bool ok;
  int splits;
};

Opened Open(DataSet& ds, ScriptedServices& s, const std::string& path) {
  int splits = 0;
  DataSetHooks hooks;
  // The hook holds a reference to the local counter, so it must not be called after Open returns.
  hooks.split = [&](DataSet&) { ++splits; };
  Services svc = s.services();
  bool ok = ds.OpenDataFile(path, svc, hooks);
  return {ok, splits};
}

// The extension is matched without regard to case. For .b3d the top four bits of the first word
// give the version: 0x7FFF gives 7 and a 1328-byte header, while 0x0123 and 0xFFFF count as
// version 0 with 1072 bytes. The other two families ignore the word, as 0x3000 in run.qvb shows.
// The lengths are sums of parts: 560 = 32 + 16 + 512, 1072 = 16 + 1056 and 1328 = 272 + 1056.
TEST(DataFiles, FamiliesAndHeaderLengths) {
  struct Case {
    const char* name;
    uint16_t firstWord;
    size_t header;
    int model;
    int version;
  } cases[] = {
      {"run.bin", 0x1234, 560, ModelFirst, 0},   {"run.qvb", 0x3000, 1072, ModelSecond, 0},
      {"run.b3d", 0x0123, 1072, ModelThird, 0},  {"run.b3d", 0xFFFF, 1072, ModelThird, 0},
      {"run.b3d", 0x1000, 1328, ModelThird, 1},  {"run.b3d", 0x7FFF, 1328, ModelThird, 7},
      {"RUN.B3D", 0x3000, 1328, ModelThird, 3},  {"Run.QvB", 0x0000, 1072, ModelSecond, 0},
      {"dir.x/run.BIN", 0x0000, 560, ModelFirst, 0},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // One name contains a directory, which has to exist before the file is written; for the others
    // the parent is the temporary directory itself.
    std::filesystem::create_directories(std::filesystem::path(dir.file(c.name)).parent_path());
    auto bytes = MakeFile(c.header, c.firstWord, 5000);
    WriteFileBytes(dir.file(c.name), bytes);
    ScriptedServices s;
    DataSet ds;
    auto r = Open(ds, s, dir.file(c.name));
    ASSERT_TRUE(r.ok) << c.name;
    EXPECT_EQ(r.splits, 1);
    EXPECT_EQ(ds.CurrentModel, c.model) << c.name;
    EXPECT_EQ(ds.CharVersion, c.version) << c.name;
    EXPECT_EQ(ds.HeaderLength(), c.header) << c.name;
    ASSERT_EQ(ds.MemLength, 5000u);
    EXPECT_EQ(std::memcmp(ds.MemImage, bytes.data() + c.header, 5000), 0);
    EXPECT_TRUE(ds.DataPresent && ds.ImageMapped);
    EXPECT_TRUE(s.notifier.messages().empty());
    if (c.model == ModelFirst) {
      // status 0..31, characteristics, then the calibration area after the status
      EXPECT_EQ(std::memcmp(ds.StatusBuf.data(), bytes.data(), 32), 0);
      EXPECT_EQ(std::memcmp(ds.CharBuf.data(), bytes.data() + 32, 16), 0);
      EXPECT_EQ(std::memcmp(ds.StatusBuf.data() + 32, bytes.data() + 48, 512), 0);
      EXPECT_FALSE(ds.HeaderShown);
    } else {
      // In these families the characteristics come first and the status follows. The longer header
      // differs by 256 more bytes of characteristics.
      size_t charLen = c.header == 1328 ? 272 : 16;
      EXPECT_EQ(std::memcmp(ds.CharBuf.data(), bytes.data(), charLen), 0);
      EXPECT_EQ(std::memcmp(ds.StatusBuf.data(), bytes.data() + charLen, 1056), 0);
      EXPECT_TRUE(ds.HeaderShown);
    }
  }
}

TEST(DataFiles, FormatErrors) {
  TempDir dir;
  WriteFileBytes(dir.file("notes.txt"), MakeFile(1072, 0, 10));
  WriteFileBytes(dir.file("pribdata.tmp"), MakeFile(1072, 0, 10));
  // The .tmp extension names no family, so it depends on a model set earlier. A new data set has
  // none, and the file is refused just like an unknown extension.
  for (const char* name : {"notes.txt", "pribdata.tmp"}) {
    ScriptedServices s;
    DataSet ds;  // nothing contacted, nothing opened before
    auto r = Open(ds, s, dir.file(name));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.splits, 0);
    ASSERT_EQ(s.notifier.messages().size(), 1u);
    auto m = s.notifier.messages()[0].request;
    EXPECT_EQ(m.caption, "Ошибка");
    EXPECT_EQ(m.icon, MsgIcon::Warning);
    EXPECT_EQ(m.text, "При чтении файла " + dir.file(name) + "\nвозникла ошибка:\nнеизвестный формат файла");
    EXPECT_FALSE(ds.DataPresent);
  }
}

TEST(DataFiles, TmpKeepsTheModelAlreadySet) {
  TempDir dir;
  WriteFileBytes(dir.file("pribdata.tmp"), MakeFile(1328, 0x1000, 100));
  ScriptedServices s;
  DataSet ds;
  // With the model known, the first word is read as for .b3d: 0x1000 means version 1, hence 1328
  // header bytes and the remaining 100 as the image.
  ds.CurrentModel = ModelThird;  // as after a link was set up
  auto r = Open(ds, s, dir.file("pribdata.tmp"));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(ds.HeaderLength(), 1328u);
  EXPECT_EQ(ds.MemLength, 100u);
}

TEST(DataFiles, ShortMissingAndEmptyImage) {
  TempDir dir;
  // One byte short of the header in each family.
  WriteFileBytes(dir.file("short.bin"), MakeFile(559, 0, 0));
  WriteFileBytes(dir.file("short.qvb"), MakeFile(1071, 0, 0));
  // The word 0x1000 calls for 1328 bytes, so 1327 is too short even though it would cover the
  // 1072-byte header.
  WriteFileBytes(dir.file("short.b3d"), MakeFile(1327, 0x1000, 0));
  // Here even the first word is absent, so the version cannot be read before the length is
  // checked.
  WriteFileBytes(dir.file("zero.b3d"), {});
  for (const char* name : {"short.bin", "short.qvb", "short.b3d", "zero.b3d"}) {
    ScriptedServices s;
    DataSet ds;
    EXPECT_FALSE(Open(ds, s, dir.file(name)).ok) << name;
    ASSERT_EQ(s.notifier.texts().size(), 1u);
    EXPECT_EQ(s.notifier.texts()[0], "Ошибка при чтении данных из файла " + dir.file(name));
    EXPECT_FALSE(ds.DataPresent);
  }
  {
    ScriptedServices s;
    DataSet ds;
    EXPECT_FALSE(Open(ds, s, dir.file("absent.b3d")).ok);
    ASSERT_EQ(s.notifier.texts().size(), 1u);
    // A file that cannot be opened gets a different message from one that is too short, and it
    // carries the system's reason.
    EXPECT_EQ(s.notifier.texts()[0],
              "Ошибка при попытке открыть для чтения файл " + dir.file("absent.b3d") + "\n" + SystemErrorText(test::kNoSuchFile));
  }
  {
    // A file that ends right after its header opens with an empty image.
    WriteFileBytes(dir.file("empty.b3d"), MakeFile(1072, 0, 0));
    ScriptedServices s;
    DataSet ds;
    auto r = Open(ds, s, dir.file("empty.b3d"));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(ds.MemLength, 0u);
    EXPECT_TRUE(ds.DataPresent);
  }
}

TEST(DataFiles, FirstModelWithTooSmallMemoryIsRefused) {
  TempDir dir;
  // The characteristics follow the 32 status bytes; instrument 500 gives the
  // memory size as stored.
  for (uint16_t memory : {8191, 8192}) {
    SCOPED_TRACE(memory);
    auto bytes = MakeFile(560, 0, 64);
    const auto chars = EncodeFirstModelId(500, memory, 0x52, 1, 1, 1, 1);
    std::copy(chars.begin(), chars.end(), bytes.begin() + 32);
    WriteFileBytes(dir.file("run.bin"), bytes);
    ScriptedServices s;
    DataSet ds;
    const bool opened = Open(ds, s, dir.file("run.bin")).ok;
    EXPECT_EQ(opened, memory >= 8192);
    if (opened) continue;
    ASSERT_EQ(s.notifier.texts().size(), 1u);
    EXPECT_EQ(s.notifier.texts()[0], "Неверный формат файла " + dir.file("run.bin"));
  }
}

TEST(DataFiles, OpeningAnotherFileReleasesThePrevious) {
  TempDir dir;
  WriteFileBytes(dir.file("a.b3d"), MakeFile(1072, 0, 300));
  ScriptedServices s;
  DataSet ds;
  ASSERT_TRUE(Open(ds, s, dir.file("a.b3d")).ok);
  // The name is refused for its format, yet the earlier file is released all the same. A failed
  // opening leaves the data set empty, not on the old data.
  EXPECT_FALSE(Open(ds, s, dir.file("b.txt")).ok);
  EXPECT_FALSE(ds.DataPresent);
  EXPECT_EQ(ds.MemImage, nullptr);
  EXPECT_EQ(ds.MemLength, 0u);
}

// Starts each test with a reading already taken into the data set but not yet in a file, and keeps
// the source buffers for comparison.
class SaveReadData : public ::testing::Test {
 protected:
  void SetUp() override {
    charBuf.resize(272);
    for (size_t i = 0; i < charBuf.size(); ++i) charBuf[i] = static_cast<uint8_t>(i);
    // Replaces the first two pattern bytes. The version in this word must agree with the 272 bytes
    // of characteristics, or the saved file would be split at the wrong place when it is opened
    // again.
    PutU16(charBuf.data(), 0x3005);  // format version 3: extended characteristics follow
    status.assign(1056, 0x5A);
    image.resize(70000);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13);
    ds.TakeReadData(charBuf.data(), charBuf.size(), status.data(), image);
  }
  // The file layout of a saved reading: characteristics, status, image, or 272 + 1056 + 70000 =
  // 71328 bytes.
  std::vector<uint8_t> Expected() const {
    std::vector<uint8_t> f(charBuf);
    f.insert(f.end(), status.begin(), status.end());
    f.insert(f.end(), image.begin(), image.end());
    return f;
  }
  // Declared before ds, so it is destroyed after it; the data set, which may still map a file in
  // this directory, goes first.
  TempDir dir;
  DataSet ds;
  ScriptedServices s;
  std::vector<uint8_t> charBuf, status, image;
};

TEST_F(SaveReadData, ChosenNameGetsACopyAndIsOpened) {
  std::string bank = dir.path().string();
  // The target directory must exist beforehand, because the copy does not create it.
  std::filesystem::create_directory(dir.file("well7"));
  s.dialogs.NextFile(dir.file("well7/run.b3d"));
  Services svc = s.services();
  int splits = 0;
  DataSetHooks hooks;
  hooks.split = [&](DataSet&) { ++splits; };
  // The bank argument works both ways: it supplies the dialog's initial directory and afterwards
  // holds the directory of the chosen file.
  ASSERT_TRUE(ds.SaveReadData(dir.file("pribdata.tmp"), bank, svc, hooks));
  EXPECT_EQ(ReadFileBytes(dir.file("pribdata.tmp")), Expected());
  EXPECT_EQ(ReadFileBytes(dir.file("well7/run.b3d")), Expected());
  EXPECT_EQ(ds.DataFileName, dir.file("well7/run.b3d"));
  EXPECT_EQ(bank, dir.file("well7"));
  EXPECT_TRUE(ds.ImageMapped);
  EXPECT_EQ(ds.MemLength, image.size());
  // Two files were written, but the split hook runs once for the whole save.
  EXPECT_EQ(splits, 1);
  ASSERT_EQ(s.dialogs.requests.size(), 1u);
  const auto& req = s.dialogs.requests[0];
  EXPECT_EQ(req.title, "Сохранить данные в файле");
  EXPECT_EQ(req.defaultExt, "b3d");
  EXPECT_EQ(req.filterIndex, 1);
  EXPECT_EQ(req.initialDir, dir.path().string());
  auto captions = s.status.captions();
  // The first and last captions are fixed; what is shown in between is left open, apart from there
  // being at least three in total.
  ASSERT_GE(captions.size(), 3u);
  EXPECT_EQ(captions[0], dir.file("pribdata.tmp"));
  EXPECT_EQ(captions.back(), dir.file("well7/run.b3d") + " — Кворвел для Windows");
}

TEST_F(SaveReadData, CancelledDialogLeavesTheTemporaryFileOpen) {
  std::string bank = "/nowhere";
  // The answer is queued before the save because the dialog is asked during the call.
  s.dialogs.NextCancel();
  Services svc = s.services();
  ASSERT_TRUE(ds.SaveReadData(dir.file("pribdata.tmp"), bank, svc, DataSetHooks{}));
  EXPECT_EQ(ds.DataFileName, dir.file("pribdata.tmp"));
  EXPECT_EQ(bank, "/nowhere");
  EXPECT_TRUE(ds.DataPresent && ds.ImageMapped);
  // A .tmp name does not select a model, so the model has to be set from the reading before the
  // temporary file can be opened.
  EXPECT_EQ(ds.CurrentModel, ModelThird);
  EXPECT_EQ(std::memcmp(ds.MemImage, image.data(), image.size()), 0);
}

TEST_F(SaveReadData, FailedCopyKeepsWorkingOnTheTemporaryFile) {
  std::string bank = dir.path().string();
  s.dialogs.NextFile(dir.file("no/such/dir/run.b3d"));
  Services svc = s.services();
  // The result is still true: the reading is in the temporary file, and just the copy under the
  // chosen name failed. The user learns of it through the message.
  ASSERT_TRUE(ds.SaveReadData(dir.file("pribdata.tmp"), bank, svc, DataSetHooks{}));
  ASSERT_EQ(s.notifier.messages().size(), 1u);
  EXPECT_EQ(s.notifier.messages()[0].request.caption, "Ошибка");
  EXPECT_EQ(s.notifier.messages()[0].request.text, SystemErrorText(kNoSuchDirectory));
  EXPECT_EQ(ds.DataFileName, dir.file("pribdata.tmp"));
  EXPECT_TRUE(ds.DataPresent && ds.ImageMapped);
}

TEST_F(SaveReadData, UncreatableTemporaryFileShowsTheSystemText) {
  std::string bank = dir.path().string();
  Services svc = s.services();
  // The parent directory does not exist, so the first write fails. The image in memory must not be
  // dropped before the file is written, since it is the sole copy of the reading.
  EXPECT_FALSE(ds.SaveReadData(dir.file("missing/pribdata.tmp"), bank, svc, DataSetHooks{}));
  ASSERT_EQ(s.notifier.texts().size(), 1u);
  EXPECT_EQ(s.notifier.texts()[0], SystemErrorText(kNoSuchDirectory));
  // The reading is still held in memory.
  EXPECT_TRUE(ds.DataPresent);
  EXPECT_EQ(ds.MemLength, image.size());
}

#if !defined(_WIN32)
TEST_F(SaveReadData, TemporaryFileThatIsALinkIsRefused) {
  // Another user's link in a shared folder must not redirect the write.
  test::WriteFileBytes(dir.file("victim"), {1, 2, 3});
  std::filesystem::create_symlink(dir.file("victim"), dir.file("pribdata.tmp"));
  std::string bank = dir.path().string();
  Services svc = s.services();
  EXPECT_FALSE(ds.SaveReadData(dir.file("pribdata.tmp"), bank, svc, DataSetHooks{}));
  // Comparing the contents also catches a write that merely truncated the link's target.
  EXPECT_EQ(ReadFileBytes(dir.file("victim")), (std::vector<uint8_t>{1, 2, 3}));
  ASSERT_EQ(s.notifier.texts().size(), 1u);
  EXPECT_TRUE(ds.DataPresent);  // the reading is still held in memory
}
#endif

TEST(DataFiles, ReadDataMayComeFromTheDataSetsOwnBuffers) {
  DataSet ds;
  for (size_t i = 0; i < ds.CharBuf.size(); ++i) ds.CharBuf[i] = static_cast<uint8_t>(i);
  ds.StatusBuf.fill(0x33);
  // A copy for the comparison, because the call below reads from and writes to the same buffers.
  const auto chars = ds.CharBuf;
  // Source and destination are the same memory here. Clearing the buffers before copying would
  // wipe the input, and the checks on the pattern and on 0x33 would fail.
  ds.TakeReadData(ds.CharBuf.data(), ds.CharBuf.size(), ds.StatusBuf.data(), std::vector<uint8_t>(10, 7));
  EXPECT_EQ(ds.CharBuf, chars);
  EXPECT_EQ(ds.StatusBuf[100], 0x33);
  EXPECT_EQ(ds.MemLength, 10u);
}

TEST(DataFiles, NothingToSaveWithoutData) {
  TempDir dir;
  DataSet ds;
  ScriptedServices s;
  std::string bank;
  Services svc = s.services();
  // The check for data comes before any side effect: no temporary file is created and no dialog is
  // shown.
  EXPECT_FALSE(ds.SaveReadData(dir.file("pribdata.tmp"), bank, svc, DataSetHooks{}));
  EXPECT_FALSE(std::filesystem::exists(dir.file("pribdata.tmp")));
  EXPECT_TRUE(s.dialogs.requests.empty());
}

}  // namespace
}  // namespace qv
