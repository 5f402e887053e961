// A calibration file that is not a regular file (a named pipe, a device) is
// refused at once instead of blocking the window that opened the data file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "calibration/calibration_table.h"
#include "common/last_error.h"
#include "support/scripted_services.h"

namespace qv {
namespace {

TEST(CalibrationSpecialFiles, ANamedPipeIsRefusedWithoutWaiting) {
  test::TempDir dir;
  const std::string fifo = CTable::FilePath(dir.path().string(), 4321);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto build = std::async(std::launch::async, [&]() -> std::string {
    try {
      CTable t(4321, calib::kFile, {}, dir.path().string());
      return "built";
    } catch (const LastErrorMsg& e) {
      return e.Text();
    }
  });
  if (build.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    // Release the blocked open so that the test can end, then fail.
    const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (w >= 0) ::close(w);
    build.wait();
    FAIL() << "building the table waited for a writer of the pipe";
  }
  EXPECT_EQ(build.get(), "Ошибка при открытии файла\n" + fifo);
  // The table built without throwing keeps the failure.
  const CTable kept(4321, calib::kFile, {}, dir.path().string(), std::nothrow);
  EXPECT_EQ(kept.FileError(), calib::kOpenFailed);
}

TEST(CalibrationSpecialFiles, ADeviceIsRefused) {
  const calib::FileBytes f = calib::ReadWholeFile("/dev/zero");
  EXPECT_EQ(f.error, calib::kOpenFailed);
  EXPECT_TRUE(f.bytes.empty());
}

}  // namespace
}  // namespace qv
