#pragma once
// The files the tool writes from a prepared session, each exactly as its
// window writes it: the table file, the LAS file, the graph picture.
#include <cstdint>
#include <optional>
#include <string>

#include "cli/plot.h"
#include "cli/session.h"
#include "export/table_files.h"

namespace qv::cli {

// The table window over [from, to) with the table settings of the session
// (the minimal step already set in them), saved aligned or in the old format.
TableSaveResult WriteTable(Session& s, int64_t from, int64_t to, bool oldFormat, const std::string& path);

struct LasRequest {
  // A depth step in m (0.01, 0.05, 0.1, 0.2) or a time step in s (1, 5, 6,
  // 12, 30, 60, 120, 300); neither: the stored "LasStep".
  std::optional<double> depthStep;
  std::optional<int> timeStep;
  bool marks = false;           // on: export the magnetic marks (else the stored choice)
  bool recordingPoints = false; // on: take the recording points into account (else the stored choice)
  int64_t from = 0, to = 0;     // ms from the graph's start instant
  // The interval is the whole depth record (neither --descent, --ascent nor
  // --from/--to): by depth, a record that starts and ends at one depth is
  // refused, it would give one row.
  bool wholeDepthRecord = false;
  std::string path;
};

// The "LasStep" entry of a step; nothing for a step the lists do not hold.
std::optional<int> LasDepthEntry(double metres);
std::optional<int> LasTimeEntry(int seconds);

// The export dialog's work for the graph's channels; false (message shown)
// when the export cannot run or fails.
bool WriteLas(Session& s, const LasRequest& request);

// The graph window's tracks over [from, to) as the graph kind of the settings
// shows them; the page holds one TrackPlot per track.
bool BuildPlotPage(Session& s, int64_t from, int64_t to, PlotPage& page);

}  // namespace qv::cli
