// Writes the bundled sample data into a folder: the third-model run of
// several hours (run-b3.b3d), its calibration (Cdata/<number>.rez), its depth
// file as the recorder writes it (run-b3.0.log), and one second-model
// (run-b2.qvb) and one first-model (run-b1.bin) file with their calibrations.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "cli/sample_runs.h"
#include "sim/synth.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quorvel_samples OUTDIR\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path dir = argv[1];
  const fs::path cdata = dir / "Cdata";
  try {
    fs::create_directories(cdata);
    const qv::sim::RunDescription third = qv::cli::BundledThirdModelRun();
    qv::sim::SynthesizeRun(third, third.model, (dir / "run-b3.b3d").string(), cdata.string());
    qv::cli::RecordRunDepth(third, (dir / "run-b3.log").string());

    qv::sim::RunDescription second = qv::sim::StandardRun(qv::ModelSecond, 11);
    qv::sim::SynthesizeRun(second, second.model, (dir / "run-b2.qvb").string(), cdata.string());
    qv::sim::RunDescription first = qv::sim::StandardRun(qv::ModelFirst, 12);
    qv::sim::SynthesizeRun(first, first.model, (dir / "run-b1.bin").string(), cdata.string());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvel_samples: %s\n", e.what());
    return 1;
  }
  return 0;
}
