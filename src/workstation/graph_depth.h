#pragma once
// The depth channels of the graph (13 speed, 14 depth, 15 magnetic marks) in
// the workstation's displayable positions: built from the depth log when the
// graph opens, replaced by the depth generator, built again after a stretch
// of the log. Whoever shows these channels lets go of them before any of
// these calls, since each one replaces or deletes them.
#include <cstdint>

#include "data/channel_computation.h"
#include "depth/depth_channels.h"

namespace qv {

class Workstation;

// The graph's start instant: the reference time plus the start of the data
// set's range, ms since 1601 on the local clock.
int64_t GraphStartMs(const Workstation& ws);

// Where the depth channels start before any shift: the first sample of the
// depth channel, else of the marks, else of the speed; `fallback` when none
// of them holds a sample.
int64_t DepthReferenceOf(const DisplayChannels& channels, int64_t fallback);

// Deletes the three derived channels, or only 14 and 15.
void DeleteDepthChannels(Workstation& ws, bool withSpeed = true);

// Builds depth, marks and speed from the log with offset = log start − graph
// start (failures are shown and leave an empty channel). An empty log builds
// nothing and answers false: the stretch stays unavailable.
bool BuildGraphDepthChannels(Workstation& ws, int64_t& offset);

// "Сгенерировать": deletes 14 and 15, then draws the straight depth line
// into 14 with offset = its first time; the speed of the old depth goes as
// well. False when the generation stopped (its message shown): no depth.
bool GenerateGraphDepth(Workstation& ws, const GeneratorRequest& request, int64_t& offset);

}  // namespace qv
