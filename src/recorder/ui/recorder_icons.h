#pragma once
// The tool bar images of the recorder, drawn from the SVG files in icons/.
#include <QIcon>

namespace qv {

enum class RecorderImage { Record, Stop, NextFile, CatchDepth };
QIcon RecorderIcon(RecorderImage image);

}  // namespace qv
