#pragma once
// The graph of the plot subcommand: the tracks as the graph window assigns
// and fills them, drawn on an image or a PDF page.
#include <memory>
#include <string>
#include <vector>

#include "graph/track_plot.h"
#include "settings/settings.h"

namespace qv::cli {

struct PlotPage {
  std::string title;   // "<file> - График"
  bool vertical = false;
  const CXQVLparams* settings = nullptr;
  std::vector<std::unique_ptr<TrackPlot>> tracks;  // track 1 first
};

enum class PlotFormat { Png, Pdf };

// Draws the page into the file; false with `error` set when it cannot be
// written (or when this build has no drawing support).
bool RenderPlot(PlotPage& page, PlotFormat format, const std::string& path, std::string& error);

}  // namespace qv::cli
