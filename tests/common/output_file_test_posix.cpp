// Replacing a whole file: the old file stays whole until the new one is.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "common/output_file.h"
#include "support/scripted_services.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

TEST(ReplacingFileTest, AFailedCopyLeavesTheOldFileAsItWas) {
  test::TempDir dir;
  const std::string chosen = dir.file("run.b3d"), source = dir.file("pribdata.tmp");
  const std::vector<uint8_t> old(70000, 0x11);
  test::WriteFileBytes(chosen, old);
  test::WriteFileBytes(source, std::vector<uint8_t>(4 << 20, 0x22));
  // The copy runs out of room after 1 MB (a full disk, a quota) in a child.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1 << 20, 1 << 20};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(CopyFileOver(source, chosen) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the copy reported success";
  EXPECT_EQ(test::ReadFileBytes(chosen), old);
  // Nothing is left beside it.
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 2);

  // A copy that succeeds replaces the file whole.
  ASSERT_TRUE(CopyFileOver(source, chosen));
  EXPECT_EQ(test::ReadFileBytes(chosen), test::ReadFileBytes(source));
  files = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 2);
}

TEST(ReplacingFileTest, AnUncommittedReplacementIsRemoved) {
  test::TempDir dir;
  const std::string target = dir.file("a.reg");
  test::WriteFileBytes(target, {1, 2, 3});
  std::string temp;
  {
    ReplacingFile f;
    ASSERT_TRUE(f.Create(target));
    temp = f.TempPath();
    ASSERT_TRUE(f.Write("xyz", 3));
    EXPECT_TRUE(fs::exists(temp));
  }
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_EQ(test::ReadFileBytes(target), (std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace
}  // namespace qv
