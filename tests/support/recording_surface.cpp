/*
 * Keeps drawing calls as a list of operations instead of painting them, so that tests can inspect
 * what was drawn and in which order. The setters change a current state, and each drawing call
 * stores a copy of it beside its points, which stay in the coordinates the caller gave. Saving and
 * restoring work on a stack of such states. The query methods search the finished list.
 */
#include "support/recording_surface.h"

#include <cmath>
#include <cstdlib>

#include "common/codepage.h"

namespace qv::test {

bool RecordingSurface::SaveState() {
  // A failed save pushes nothing, so a caller that restores anyway would pop an outer level or, on
  // an empty stack, change nothing.
  if (failSave) return false;
  stack_.push_back(st_);
  return true;
}

void RecordingSurface::RestoreState() {
  if (stack_.empty()) return;
  st_ = stack_.back();
  stack_.pop_back();
}

// Outside pixel mapping a logical unit is 0.1 mm, 254 to the inch, with y pointing up. At 96 dpi
// the point (96, 96) becomes (254, -254).
void RecordingSurface::DeviceToLogical(GPoint* p, int n) const {
  if (st_.mapping == SurfaceMapping::Pixels) return;
  for (int i = 0; i < n; ++i) {
    p[i].x = static_cast<int32_t>(std::lround(p[i].x * 254.0 / dpi_));
    p[i].y = -static_cast<int32_t>(std::lround(p[i].y * 254.0 / dpi_));
  }
}

// Rounding to whole pixels loses detail: at 96 dpi a logical x of 100 gives pixel 38, which
// converts back to 101.
void RecordingSurface::LogicalToDevice(GPoint* p, int n) const {
  if (st_.mapping == SurfaceMapping::Pixels) return;
  for (int i = 0; i < n; ++i) {
    p[i].x = static_cast<int32_t>(std::lround(p[i].x * dpi_ / 254.0));
    p[i].y = static_cast<int32_t>(std::lround(-p[i].y * dpi_ / 254.0));
  }
}

void RecordingSurface::SetPen(int style, int width, Colour colour) {
  st_.penStyle = style;
  st_.penWidth = width;
  st_.penColour = colour;
}

void RecordingSurface::SetSolidBrush(Colour colour) {
  st_.brushSolid = true;
  st_.brushColour = colour;
}

// The last brush colour stays in the state and in later operations, so brushSolid has to be
// checked before brushColour.
void RecordingSurface::SetNullBrush() { st_.brushSolid = false; }

void RecordingSurface::SetBackground(bool opaque, Colour colour) {
  st_.opaque = opaque;
  st_.backgroundColour = colour;
}

RecordedOp RecordingSurface::Start(RecordedOp::Kind kind) const {
  RecordedOp op;
  op.kind = kind;
  op.mapping = st_.mapping;
  op.penStyle = st_.penStyle;
  op.penWidth = st_.penWidth;
  op.penColour = st_.penColour;
  op.brushSolid = st_.brushSolid;
  op.brushColour = st_.brushColour;
  op.invert = st_.invert;
  op.align = st_.align;
  op.textColour = st_.textColour;
  op.opaque = st_.opaque;
  op.backgroundColour = st_.backgroundColour;
  op.fontHeight = st_.font.height;
  return op;
}

void RecordingSurface::Polygon(const GPoint* points, int n) {
  RecordedOp op = Start(RecordedOp::Polygon);
  op.points.assign(points, points + n);
  ops.push_back(std::move(op));
}

void RecordingSurface::Polyline(const GPoint* points, int n) {
  RecordedOp op = Start(RecordedOp::Polyline);
  op.points.assign(points, points + n);
  ops.push_back(std::move(op));
}

// Records nothing by itself. The position lives outside the saved state, so RestoreState() does
// not bring it back.
void RecordingSurface::MoveTo(int32_t x, int32_t y) { current_ = {x, y}; }

void RecordingSurface::LineTo(int32_t x, int32_t y) {
  RecordedOp op = Start(RecordedOp::Line);
  op.points = {current_, {x, y}};
  ops.push_back(std::move(op));
  // The end becomes the next start, so a chain of calls yields one two-point operation per
  // segment.
  current_ = {x, y};
}

void RecordingSurface::SetPixel(int32_t x, int32_t y, Colour colour) {
  RecordedOp op = Start(RecordedOp::Pixel);
  op.points = {{x, y}};
  op.pixelColour = colour;
  ops.push_back(std::move(op));
}

void RecordingSurface::TextOut(int32_t x, int32_t y, std::string_view text) {
  RecordedOp op = Start(RecordedOp::Text);
  op.points = {{x, y}};
  op.text = std::string(text);
  ops.push_back(std::move(op));
}

GSize RecordingSurface::TextExtent(std::string_view text) {
  // The height may be negative, so its size is taken; 0 stands for 16. Three characters at height
  // -20 measure 30 by 20.
  const int32_t h = st_.font.height == 0 ? 16 : std::abs(st_.font.height);
  int32_t chars = 0;
  // Counts characters, not bytes: NextUtf8 moves pos past a whole sequence, so two Cyrillic
  // letters in four bytes count as 2.
  for (size_t pos = 0; pos < text.size(); ++chars) NextUtf8(text, pos);
  return {chars * h / 2, h};
}

std::vector<RecordedOp> RecordingSurface::Of(RecordedOp::Kind kind) const {
  std::vector<RecordedOp> out;
  for (const RecordedOp& op : ops)
    if (op.kind == kind) out.push_back(op);
  return out;
}

std::vector<RecordedOp> RecordingSurface::Of(RecordedOp::Kind kind, Colour penColour) const {
  std::vector<RecordedOp> out;
  for (const RecordedOp& op : ops)
    if (op.kind == kind && op.penColour == penColour) out.push_back(op);
  return out;
}

std::vector<std::string> RecordingSurface::Texts() const {
  std::vector<std::string> out;
  for (const RecordedOp& op : ops)
    if (op.kind == RecordedOp::Text) out.push_back(op.text);
  return out;
}

// Matches the whole text and returns the first hit. The pointer leads into ops, so further drawing
// can invalidate it.
const RecordedOp* RecordingSurface::FindText(const std::string& text) const {
  for (const RecordedOp& op : ops)
    if (op.kind == RecordedOp::Text && op.text == text) return &op;
  return nullptr;
}

}  // namespace qv::test
