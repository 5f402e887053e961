#pragma once
// Shared pieces of the file-writing benchmarks: a notifier that answers
// nothing, temporary paths, and the reference of writing the same bytes in
// one buffered write.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/output_file.h"
#include "common/services.h"

namespace qv::bench {

class QuietNotifier : public Notifier {
 public:
  MsgAnswer Message(const MessageRequest&) override { return MsgAnswer::Ok; }
  void Beep(BeepKind) override {}
};

inline std::string TempPath(const char* name) {
  return (std::filesystem::temp_directory_path() /
          (std::string("bench_") + name + "_" + std::to_string(std::random_device{}())))
      .string();
}

// Times writing the bytes of the file at `path` (made by the writer under
// test) in one buffered write, then removes the file.
inline void TimeOneBufferedWrite(benchmark::State& state, const std::string& path) {
  const auto size = std::filesystem::file_size(path);
  std::vector<char> bytes(size);
  {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f || std::fread(bytes.data(), 1, size, f) != size) state.SkipWithError("read failed");
    if (f) std::fclose(f);
  }
  for (auto _ : state) {
    OutputFile out;
    if (!out.Create(path) || !out.Write(bytes.data(), bytes.size()) || !out.Close())
      state.SkipWithError("write failed");
  }
  state.counters["bytes"] = static_cast<double>(size);
  std::filesystem::remove(path);
}

}  // namespace qv::bench
