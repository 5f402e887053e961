#pragma once
// The runs behind the bundled sample data and the demo, and the depth file of
// a run written by the recorder itself: the recorder core polls a simulated
// depth counter that follows the run's depth profile, in virtual time, so the
// file is exactly what the winch's recorder would have written.
#include <string>

#include "sim/synth.h"

namespace qv::cli {

// A third-model logging run of several hours: pressure and manometer
// temperature, the fast thermometer and the supply voltage, a wait before
// the measurements and a supply break during them.
sim::RunDescription BundledThirdModelRun();
// The shorter third-model run the demo reads from its simulated instrument
// (about 40 minutes, so the reading at 38400 baud takes seconds).
sim::RunDescription DemoRun();

// Records the run's depth with the recorder core into the series chosen as
// `seriesName` ("dir/run.log" gives "dir/run.0.log"; an older file of that
// name is replaced). The recorder starts `startS` seconds after the
// instrument's switch-on and stops when the profile ends. Returns the file
// written; throws std::runtime_error when it could not be written.
std::string RecordRunDepth(const sim::RunDescription& run, const std::string& seriesName, double startS = 10);

}  // namespace qv::cli
