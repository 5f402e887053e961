#pragma once
// Running the built quorvel as a process: its exit code, stdout and stderr,
// with the settings store pointed at a fresh folder; and a background process
// (a simulator) whose first line announces its port.
#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace qv::test {

struct ProcessResult {
  int exitCode = -1;  // -1: killed after the time-out or by a signal
  std::string out, err;
};

// The path of the built tool.
std::string QuorvelPath();

// Runs quorvel with the arguments; env entries are set (or replace) in the
// child's environment. Kills it after `timeout`.
ProcessResult RunQuorvel(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                         std::chrono::seconds timeout = std::chrono::seconds(120));

// A quorvel started in the background, stopped with SIGTERM at destruction.
class BackgroundQuorvel {
 public:
  BackgroundQuorvel(const std::vector<std::string>& args, const std::map<std::string, std::string>& env);
  ~BackgroundQuorvel();
  BackgroundQuorvel(const BackgroundQuorvel&) = delete;
  BackgroundQuorvel& operator=(const BackgroundQuorvel&) = delete;

  // The first line of its stdout, waiting up to `timeout`; empty if none.
  std::string FirstLine(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
  // The path after "PORT " in the first line, or empty.
  std::string Port();
  // SIGTERM, then the exit code (-1 when it had to be killed).
  int Stop();

 private:
  pid_t pid_ = -1;
  int outFd_ = -1;
  std::string buffered_;
};

}  // namespace qv::test
