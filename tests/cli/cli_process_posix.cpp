/*
 * Starts the quorvel binary as a child process with fork and execve and carries its output back
 * over pipes. RunQuorvel drains stdout and stderr until both close or the deadline passes, then
 * reaps the child. BackgroundQuorvel keeps the child's pid and the read end of its stdout between
 * calls, so a line can be awaited while it runs, and Stop ends it. Both close their own write ends
 * right after Spawn, because a pipe reports end of file only once the last copy of its write end
 * is closed.
 */
#include "cli/cli_process_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace qv::test {
namespace {

// Inherited variables go in first, so an entry of env replaces one of the same name. The split is
// at the first '=', so "A=b=c" keeps the value "b=c".
std::vector<std::string> Environment(const std::map<std::string, std::string>& env) {
  std::map<std::string, std::string> all;
  for (char** e = environ; *e; ++e) {
    const std::string s = *e;
    const size_t eq = s.find('=');
    if (eq != std::string::npos) all[s.substr(0, eq)] = s.substr(eq + 1);
  }
  for (const auto& [k, v] : env) all[k] = v;
  std::vector<std::string> out;
  for (const auto& [k, v] : all) out.push_back(k + "=" + v);
  return out;
}

// Forks and execs quorvel with stdout and stderr on the given descriptors
// (stdin from /dev/null).
pid_t Spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env, int outFd,
            int errFd) {
  std::vector<std::string> argv = {QuorvelPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> envv = Environment(env);
  // These arrays point into the strings of argv and envv, which must stay unchanged until execve.
  // Building them before fork leaves the child nothing to allocate.
  std::vector<char*> cargv, cenv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  for (auto& e : envv) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(outFd, 1);
    dup2(errFd, 2);
    execve(cargv[0], cargv.data(), cenv.data());
    // Reached only when execve fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
  }
  return pid;
}

int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

std::string QuorvelPath() { return QUORVEL_CLI_PATH; }

ProcessResult RunQuorvel(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                         std::chrono::seconds timeout) {
  ProcessResult r;
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return r;
  const pid_t pid = Spawn(args, env, out[1], err[1]);
  close(out[1]);
  close(err[1]);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool outOpen = true, errOpen = true;
  char buf[65536];
  while (outOpen || errOpen) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    // poll ignores a negative descriptor and reports no events for it, so a stream that has closed
    // is skipped while the other is still read.
    pollfd fds[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(std::min<int64_t>(left.count(), 1000))) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
      } else {
        (i == 0 ? outOpen : errOpen) = false;
      }
    }
  }
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.exitCode = ExitCodeOf(status);
  return r;
}

BackgroundQuorvel::BackgroundQuorvel(const std::vector<std::string>& args,
                                     const std::map<std::string, std::string>& env) {
  int out[2];
  if (pipe(out) != 0) return;
  // Stderr is discarded, so the child cannot block on a full pipe that nobody reads.
  const int devnull = open("/dev/null", O_WRONLY);
  pid_ = Spawn(args, env, out[1], devnull);
  close(out[1]);
  close(devnull);
  outFd_ = out[0];
}

BackgroundQuorvel::~BackgroundQuorvel() { Stop(); }

std::string BackgroundQuorvel::FirstLine(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (buffered_.find('\n') == std::string::npos && outFd_ >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{outFd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[256];
    const ssize_t n = read(outFd_, buf, sizeof buf);
    if (n <= 0) break;
    // Bytes after the newline stay in buffered_, so a later call returns the same first line
    // without reading again.
    buffered_.append(buf, static_cast<size_t>(n));
  }
  const size_t nl = buffered_.find('\n');
  return nl == std::string::npos ? std::string() : buffered_.substr(0, nl);
}

std::string BackgroundQuorvel::Port() {
  const std::string line = FirstLine();
  return line.rfind("PORT ", 0) == 0 ? line.substr(5) : std::string();
}

int BackgroundQuorvel::Stop() {
  // Covers a child that never started and one already stopped, so the destructor may follow an
  // explicit Stop. kill with 0 or -1 would signal many processes.
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  int status = 0;
  // 100 checks 50 ms apart give the child about 5 seconds to end by itself before SIGKILL.
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      if (outFd_ >= 0) close(outFd_);
      outFd_ = -1;
      return ExitCodeOf(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
  pid_ = -1;
  if (outFd_ >= 0) close(outFd_);
  outFd_ = -1;
  return -1;
}

}  // namespace qv::test
