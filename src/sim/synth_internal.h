#pragma once
// The three instrument models of the synthesizer.
#include "sim/synth.h"

namespace qv::sim {

// Each fills charBuf, statusBuf, image and truth; the calibration is set before.
void SynthesizeThirdModel(const RunDescription& run, SynthesizedRun& out);
void SynthesizeSecondModel(const RunDescription& run, SynthesizedRun& out);
void SynthesizeFirstModel(const RunDescription& run, SynthesizedRun& out);

}  // namespace qv::sim
