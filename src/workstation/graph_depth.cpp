/*
 * Fills, replaces and clears the depth, marks and speed channels in the workstation's shared
 * channel array, and reports the offset at which they were placed on the graph's time axis.
 */
#include "workstation/graph_depth.h"

#include "workstation/workstation.h"

namespace qv {

int64_t GraphStartMs(const Workstation& ws) { return ws.ReferenceTimeMs() + ws.timeStart; }

int64_t DepthReferenceOf(const DisplayChannels& channels, int64_t fallback) {
  for (int pos : {kPosDepth, kPosMagneticMarks, kPosSpeed}) {
    const TChanel* ch = channels[static_cast<size_t>(pos)].get();
    if (ch && ch->series.ValidCount() > 0) return ch->series[0].start;
  }
  return fallback;
}

void DeleteDepthChannels(Workstation& ws, bool withSpeed) {
  if (withSpeed) ws.channels[kPosSpeed].reset();
  ws.channels[kPosDepth].reset();
  ws.channels[kPosMagneticMarks].reset();
}

bool BuildGraphDepthChannels(Workstation& ws, int64_t& offset) {
  // On an empty log neither the offset nor the present channels are touched.
  if (ws.depthLog.empty()) return false;
  offset = ws.depthLog.start() - GraphStartMs(ws);
  DepthChannels built = BuildDepthChannels(ws.depthLog, offset, ws.params, *ws.services.notifier);
  ws.channels[kPosSpeed] = std::move(built.speed);
  ws.channels[kPosDepth] = std::move(built.depth);
  ws.channels[kPosMagneticMarks] = std::move(built.marks);
  return true;
}

bool GenerateGraphDepth(Workstation& ws, const GeneratorRequest& request, int64_t& offset) {
  // The old depth and marks go before the generator runs, the speed only after it succeeds. A
  // stopped generation therefore leaves the speed channel in place without a depth.
  DeleteDepthChannels(ws, false);
  GeneratedDepth generated = GenerateDepth(request, ws.params, *ws.services.notifier);
  if (!generated.depth) return false;
  ws.channels[kPosSpeed].reset();
  ws.channels[kPosDepth] = std::move(generated.depth);
  offset = generated.time1;
  return true;
}

}  // namespace qv
