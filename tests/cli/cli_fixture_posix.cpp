/*
 * Prepares both sides of a comparison: the surroundings and input files of a quorvel child
 * process, and a workstation core that does the same work inside the test. A CoreSession is used
 * in order: Open, Calculate, AddDepth, then Channels to read the results. Child processes get
 * their settings and temporary folders from the test's own directories.
 */
#include "cli/cli_fixture_posix.h"

#include <filesystem>

#include "data/channel_computation.h"
#include "depth/depth_channels.h"
#include "workstation/graph_depth.h"

namespace qv::test {

std::map<std::string, std::string> CliTest::Env() const {
  return {{"XDG_CONFIG_HOME", config.path().string()}, {"TMPDIR", dir.path().string()}, {"LC_ALL", "C.UTF-8"}};
}

std::string CliTest::Synthesize(InstrumentModel model, const std::string& name, uint64_t seed) const {
  std::filesystem::create_directories(RezDir());
  const std::string path = dir.file(name);
  sim::SynthesizeRun(sim::StandardRun(model, seed), model, path, RezDir());
  return path;
}

std::string SampleFile(const std::string& name) { return std::string(QUORVEL_BINARY_DIR) + "/samples/" + name; }

CoreSession::CoreSession(const std::string& rezDir) {
  params.RezDir = rezDir;
  ws = std::make_unique<Workstation>(params, svc.services());
}

bool CoreSession::Open(const std::string& path) { return ws->OpenDataFile(path); }

bool CoreSession::Calculate() { return ws->HasProcessableData() && ws->Calculate(); }

void CoreSession::AddDepth(const std::string& logPath) {
  ws->depthLog.Load(logPath);
  int64_t offset = 0;
  BuildGraphDepthChannels(*ws, offset);
}

// The pointers are borrowed from the workstation and null where a position has no channel.
std::array<const TChanel*, kChannelCount> CoreSession::Channels() const {
  std::array<const TChanel*, kChannelCount> out{};
  for (int i = 0; i < kChannelCount; ++i) out[i] = ws->channels[i].get();
  return out;
}

}  // namespace qv::test
