/*
 * Checks what the recorder does when file writes fail, using the process's file-size limit to make
 * them fail at a chosen byte. One recorder is ticked under two limits and then under none. Each
 * stage continues from the file the last one left: empty, then one record, then two.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <filesystem>

#include "common/last_error.h"
#include "recorder_rig.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Files larger than `bytes` cannot be written while this lives (EFBIG).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // By default SIGXFSZ ends the process; once it is ignored, the write fails with EFBIG instead.
    old_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit l = saved_;
    // Only the soft limit drops, so the destructor can raise it again without privileges.
    l.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &l);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_);
  }

 private:
  rlimit saved_{};
  void (*old_)(int) = nullptr;
};

TEST(DepthRecords, WriteFailuresAreShownAndRecordingGoesOn) {
  test::SeriesRig s;
  s.Choose("full.log");
  const std::string name = s.Path("full.0.log");
  {
    FileSizeLimit limit(100);
    s.Tick();
    EXPECT_EQ(s.rig.display.LastStatus().text, "Ошибка при записи в файл " + name + "\n !" + SystemErrorText(EFBIG));
    EXPECT_EQ(s.rig.display.LastStatus().colour, StatusColour::Red);
    EXPECT_TRUE(s.rig.core->HeaderPending());
    EXPECT_EQ(fs::file_size(name), 0u) << "no half header is left";
  }
  {
    // The header ends at 136 and the first record at 144, leaving 4 bytes for the second.
    FileSizeLimit limit(136 + 8 + 4);
    s.Tick();  // the header, then the first record
    s.Tick();  // the second record does not fit
    EXPECT_FALSE(s.rig.core->HeaderPending());
    EXPECT_EQ(s.rig.display.LastStatus().text, "Ошибка при записи в файл " + name);
    EXPECT_TRUE(s.rig.core->Recording());
    EXPECT_EQ(fs::file_size(name), 136u + 8) << "no half record is left";
  }
  s.Tick();
  EXPECT_EQ(s.rig.display.LastStatus().text, "Регистрация ведется в файл " + name);
  EXPECT_EQ(fs::file_size(name), 136u + 16);
}

}  // namespace
}  // namespace qv
