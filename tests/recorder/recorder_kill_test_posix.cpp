/*
 * Checks that records survive a SIGKILL of the recording process. A helper program is spawned with
 * its standard output on a pipe and prints a line for each record once its write has returned;
 * after a random delay it is killed. The printed lines are then compared with the file, both
 * through the log loader and byte by byte. Three rounds run, each in its own directory with a new
 * delay.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <sstream>

#include "common/binary.h"
#include "depth/depth_log.h"
#include "recorder_rig.h"

extern char** environ;

namespace qv {
namespace {

struct Reported {
  uint32_t depthWord;
  int32_t timeWord;
};

// Runs the recording process, kills it with SIGKILL `killAfterMs` after its
// first record, and returns every record it reported as written.
std::vector<Reported> RecordAndKill(const std::string& chosen, int killAfterMs, std::string* other) {
  int out[2];
  if (pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string helper = RECORDER_KILL_HELPER;
  std::vector<char*> args{helper.data(), const_cast<char*>(chosen.c_str()), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, helper.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end, or read would not report end of file once the helper is
  // dead.
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    ADD_FAILURE() << "cannot start " << helper;
    return {};
  }

  using Clock = std::chrono::steady_clock;
  std::string text;
  auto firstRecord = Clock::time_point::max();
  const auto giveUp = Clock::now() + std::chrono::seconds(20);
  bool killed = false;
  char buf[4096];
  for (;;) {
    // The max() test comes first: adding the delay to max() would overflow.
    if (!killed && firstRecord != Clock::time_point::max() &&
        Clock::now() >= firstRecord + std::chrono::milliseconds(killAfterMs)) {
      kill(pid, SIGKILL);
      killed = true;
    }
    if (!killed && Clock::now() > giveUp) {
      kill(pid, SIGKILL);
      killed = true;
      ADD_FAILURE() << "the recorder wrote no record in time: " << text;
    }
    pollfd p{out[0], POLLIN, 0};
    // Waiting at most 5 ms keeps both deadlines above checked while the helper is silent.
    if (poll(&p, 1, 5) > 0) {
      const ssize_t r = read(out[0], buf, sizeof buf);
      if (r <= 0) break;  // the process is gone and the pipe is empty
      text.append(buf, static_cast<size_t>(r));
      // The whole text is searched, since one read may end inside a line; the newline ties R to a
      // line start.
      if (firstRecord == Clock::time_point::max() && text.find("\nR ") != std::string::npos)
        firstRecord = Clock::now();
    }
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // An exit of its own, even with code 0, is a failure: the kill must hit a running recorder.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << text;

  std::vector<Reported> records;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("R ", 0) == 0) {
      std::istringstream f(line.substr(2));
      Reported r{};
      uint64_t d = 0;
      f >> d >> r.timeWord;
      r.depthWord = static_cast<uint32_t>(d);
      records.push_back(r);
    } else if (line.rfind("S ", 0) != 0) {
      *other += line + "\n";
    }
  }
  return records;
}

TEST(RecorderKillIntegration, EveryRecordWrittenBeforeAKillLoads) {
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> moment(300, 2500);
  for (int round = 0; round < 3; ++round) {
    test::TempDir dir;
    const int killAfter = moment(random);
    // Lines that are neither records nor the S line, such as the helper's messages, land here and
    // fail the round.
    std::string other;
    const auto reported = RecordAndKill(dir.file("kill.log"), killAfter, &other);
    EXPECT_TRUE(other.empty()) << other;
    ASSERT_GE(reported.size(), 2u) << "killed " << killAfter << " ms after the first record";

    const std::string file = dir.file("kill.0.log");
    const auto size = std::filesystem::file_size(file);
    EXPECT_EQ((size - 136) % 8, 0u) << "no half record at the end";
    TDepthLog log;
    test::ScriptedNotifier n;
    ASSERT_TRUE(log.LoadFromFile(file, n)) << (n.texts().empty() ? "" : n.texts().back());
    // The kill may fall between a write and its report: the file may hold
    // one record more than was reported, never fewer.
    ASSERT_GE(static_cast<size_t>(log.count()), reported.size());
    EXPECT_LE(static_cast<size_t>(log.count()), reported.size() + 1);
    const auto raw = test::ReadFileBytes(file);
    for (size_t i = 0; i < reported.size(); ++i) {
      // Record i starts at 136 + 8 * i, so record 2 is at byte 152: depth word first, time word 4
      // bytes on.
      const uint8_t* p = raw.data() + 136 + 8 * i;
      EXPECT_EQ(GetU32(p), reported[i].depthWord) << "record " << i;
      EXPECT_EQ(GetI32(p + 4), reported[i].timeWord) << "record " << i;
      // The depth is the low 26 bits of the depth word; the bits above are masked off before
      // comparing.
      EXPECT_EQ(log.records()[i].DepthCm(), static_cast<int32_t>(reported[i].depthWord & 0x03FFFFFF)) << i;
    }
  }
}

}  // namespace
}  // namespace qv
