/*
 * Converts rectangles by passing two opposite corners through the surface's own point conversion;
 * edges are not reordered, so in the metric mapping top comes out above bottom in value.
 */
#include "graph/graph_surface.h"

#include <algorithm>
#include <cstring>

#include "common/binary.h"
#include "common/codepage.h"

namespace qv {


GRect GraphSurface::DeviceToLogical(const GRect& r) const {
  GPoint p[2] = {{r.left, r.top}, {r.right, r.bottom}};
  DeviceToLogical(p, 2);
  return {p[0].x, p[0].y, p[1].x, p[1].y};
}

GRect GraphSurface::LogicalToDevice(const GRect& r) const {
  GPoint p[2] = {{r.left, r.top}, {r.right, r.bottom}};
  LogicalToDevice(p, 2);
  return {p[0].x, p[0].y, p[1].x, p[1].y};
}

}  // namespace qv
