// Whole quorvel processes writing their files, each against a process that
// writes the same bytes with one buffered write (the file the export made,
// mapped and written in one write() call): `samples`, `table`, `las --by-time
// 1` and `las --by-depth 0.1` on the bundled run recorded 1 and 200 times as
// long and on a full 64 MB memory, and `las --by-depth 0.1 --descent` on the
// scaled runs, whose descent is the same. The two processes run in turn,
// seven times each; the figures are medians and their ratio.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "scaled_record.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using qv::bench::RecordFiles;

fs::path Self() { return fs::read_symlink("/proc/self/exe"); }
std::string QuorvelPath() { return (Self().parent_path().parent_path() / "quorvel").string(); }

// Runs a program to its end; the wall time in seconds, or -1 when it failed.
double RunProcess(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  int status = -1;
  const bool spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!spawned || waitpid(pid, &status, 0) != pid) return -1;
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The settings store of the runs: an empty one, so every run has the
// defaults whatever the user of this machine has set.
void UseEmptySettings() {
  static const fs::path dir = fs::temp_directory_path() / ("quorvel_bench_settings_" + std::to_string(getpid()));
  fs::create_directories(dir);
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
}

void Export(benchmark::State& state, const RecordFiles& rec, std::vector<std::string> command,
            bool withDepth = true) {
  UseEmptySettings();
  const fs::path out = rec.dir / ("out_" + command[0] + "_" + std::to_string(getpid()));
  const fs::path copy = rec.dir / ("copy_" + std::to_string(getpid()));
  std::vector<std::string> args = {QuorvelPath()};
  args.push_back(command[0]);
  args.push_back(rec.data.string());
  args.insert(args.end(), {"--rez-dir", rec.cdata.string()});
  if (withDepth) args.insert(args.end(), {"--depth", rec.depth.string()});
  args.insert(args.end(), command.begin() + 1, command.end());
  args.insert(args.end(), {"-o", out.string()});
  const std::vector<std::string> reference = {Self().string(), "--write-once", out.string(), copy.string()};

  std::vector<double> ours, ref;
  for (auto _ : state) {
    const double a = RunProcess(args);
    const double b = a < 0 ? -1 : RunProcess(reference);
    if (a < 0 || b < 0) {
      state.SkipWithError(a < 0 ? "quorvel failed" : "the reference write failed");
      break;
    }
    ours.push_back(a);
    ref.push_back(b);
    state.SetIterationTime(a);
  }
  if (!ours.empty()) {
    state.counters["median_ms"] = Median(ours) * 1e3;
    state.counters["one_write_ms"] = Median(ref) * 1e3;
    state.counters["ratio"] = Median(ours) / Median(ref);
    state.counters["out_MiB"] = static_cast<double>(fs::file_size(out)) / (1 << 20);
  }
  std::error_code ec;
  fs::remove(out, ec);
  fs::remove(copy, ec);
}

const RecordFiles& Scaled1() {
  static const RecordFiles f = qv::bench::ScaledRecord(1);
  return f;
}
const RecordFiles& Scaled200() {
  static const RecordFiles f = qv::bench::ScaledRecord(200);
  return f;
}
const RecordFiles& FullMemory() {
  static const RecordFiles f = qv::bench::FullMemoryRecord();
  return f;
}

const std::vector<std::string> kSamples = {"samples"};
const std::vector<std::string> kTable = {"table"};
const std::vector<std::string> kLasByTime = {"las", "--by-time", "1"};
const std::vector<std::string> kLasByDepth = {"las", "--by-depth", "0.1", "--marks"};
const std::vector<std::string> kLasDescent = {"las", "--by-depth", "0.1", "--marks", "--descent"};

#define EXPORT_BENCH(name, record, command, depth)                                                  \
  void BM_##name(benchmark::State& state) { Export(state, record(), command, depth); }               \
  BENCHMARK(BM_##name)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

EXPORT_BENCH(Samples_1x, Scaled1, kSamples, false)
EXPORT_BENCH(Samples_200x, Scaled200, kSamples, false)
EXPORT_BENCH(Samples_64MB, FullMemory, kSamples, false)
EXPORT_BENCH(Table_1x, Scaled1, kTable, false)
EXPORT_BENCH(Table_200x, Scaled200, kTable, false)
EXPORT_BENCH(Table_64MB, FullMemory, kTable, false)
EXPORT_BENCH(LasByTime_1x, Scaled1, kLasByTime, true)
EXPORT_BENCH(LasByTime_200x, Scaled200, kLasByTime, true)
EXPORT_BENCH(LasByTime_64MB, FullMemory, kLasByTime, true)
EXPORT_BENCH(LasByDepth_200x, Scaled200, kLasByDepth, true)
EXPORT_BENCH(LasByDepth_64MB, FullMemory, kLasByDepth, true)
EXPORT_BENCH(LasDescent_1x, Scaled1, kLasDescent, true)
EXPORT_BENCH(LasDescent_200x, Scaled200, kLasDescent, true)

// The reference process: the file mapped and written in one write() call.
int WriteOnce(const char* from, const char* to) {
  const int in = open(from, O_RDONLY);
  struct stat st {};
  if (in < 0 || fstat(in, &st) != 0) return 1;
  const size_t size = static_cast<size_t>(st.st_size);
  void* map = size ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, in, 0) : nullptr;
  if (size && map == MAP_FAILED) return 1;
  const int out = open(to, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) return 1;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(out, static_cast<const char*>(map) + done, size - done);
    if (n <= 0) return 1;
    done += static_cast<size_t>(n);
  }
  return close(out) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--write-once") == 0) return WriteOnce(argv[2], argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "--make-scaled") == 0) {
    // For other benchmarks: the scaled record's data file and calibration folder.
    const RecordFiles f = qv::bench::ScaledRecord(std::atoi(argv[2]));
    std::printf("%s %s %s\n", f.data.c_str(), f.cdata.c_str(), f.depth.c_str());
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
