/*
 * Fits a stored rectangle into an area, settling the size first so that the position limits cannot
 * cross and std::clamp stays defined.
 */
#include "settings/window_placement.h"

#include <algorithm>

namespace qv {

WindowRect ClampToArea(WindowRect r, WindowRect area, int minWidth, int minHeight) {
  r.width = std::min(std::max(r.width, minWidth), area.width);
  r.height = std::min(std::max(r.height, minHeight), area.height);
  r.left = std::clamp(r.left, area.left, area.left + area.width - r.width);
  r.top = std::clamp(r.top, area.top, area.top + area.height - r.height);
  return r;
}

}  // namespace qv
