#pragma once
// What the quorvel process tests share: a data folder and a fresh settings
// store per test, synthesized data files, the bundled sample data, and the
// same work done in this process through the core for comparison.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "cli/cli_process_posix.h"
#include "settings/settings.h"
#include "workstation/workstation.h"
#include "sim/synth.h"
#include "support/scripted_services.h"

namespace qv::test {

class CliTest : public ::testing::Test {
 protected:
  TempDir dir;
  TempDir config;

  std::map<std::string, std::string> Env() const;
  ProcessResult Quorvel(const std::vector<std::string>& args,
                        std::chrono::seconds timeout = std::chrono::seconds(120)) const {
    return RunQuorvel(args, Env(), timeout);
  }
  // The standard run of a model written into the data folder with its
  // calibration in <folder>/Cdata.
  std::string Synthesize(InstrumentModel model, const std::string& name, uint64_t seed = 1) const;
  std::string RezDir() const { return dir.file("Cdata"); }
};

// The bundled sample data of the build.
std::string SampleFile(const std::string& name);

// The workstation core in this process, with the defaults of a first run.
struct CoreSession {
  explicit CoreSession(const std::string& rezDir);
  bool Open(const std::string& path);
  bool Calculate();
  // Depth channels as the graph builds them when it opens.
  void AddDepth(const std::string& logPath);
  std::array<const TChanel*, kChannelCount> Channels() const;

  ScriptedServices svc;
  CXQVLparams params;
  std::unique_ptr<Workstation> ws;
};

}  // namespace qv::test
