#pragma once
// The drawing surface of the graph engine: what a plot needs from a screen,
// an image, a printer page or a recorded picture. Drawing switches the surface
// to a logical unit of 0.1 mm with y pointing up, so sizes come out the same
// on a screen and on paper; between drawings the surface is in device pixels.
#include <array>
#include <cstdint>
#include <string>

#include "settings/log_font.h"
#include <string_view>

namespace qv {

struct GPoint {
  int32_t x = 0, y = 0;
  bool operator==(const GPoint&) const = default;
};

struct GSize {
  int32_t cx = 0, cy = 0;
};

// A rectangle by its edges. In device pixels top < bottom; in the 0.1-mm
// mapping y grows upward, so there top > bottom.
struct GRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const GRect&) const = default;
};

// Windows colour values: red in the lowest byte, then green, then blue.
using Colour = uint32_t;
constexpr Colour Rgb(int r, int g, int b) {
  return static_cast<Colour>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int RedOf(Colour c) { return static_cast<int>(c & 0xFF); }
constexpr int GreenOf(Colour c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int BlueOf(Colour c) { return static_cast<int>((c >> 16) & 0xFF); }

// Pen style codes.
enum : int {
  kPenSolid = 0,
  kPenDash = 1,
  kPenDot = 2,
  kPenDashDot = 3,
  kPenDashDotDot = 4,
  kPenNull = 5,
  kPenInsideFrame = 6,
};

// Text alignment: one horizontal and one vertical flag.
enum : unsigned {
  kAlignLeft = 0,
  kAlignRight = 2,
  kAlignCenter = 6,
  kAlignTop = 0,
  kAlignBottom = 8,
  kAlignBaseline = 24,
};
constexpr unsigned kAlignHorizontalMask = 6;
constexpr unsigned kAlignVerticalMask = 24;

// The 60-byte font record of the settings. Its height is in logical units of
// the surface; a positive height is the cell height, a negative one the
// character height.
using TLogFont = LogFontRecord;

enum class SurfaceMapping {
  Pixels,  // logical unit = device pixel, y down
  Metric,  // logical unit = 0.1 mm, y up, origin at the device origin
};

class GraphSurface {
 public:
  virtual ~GraphSurface() = default;

  // State: mapping, pen, brush, font, text alignment and colours, background
  // mode, raster operation. SaveState answers false when it cannot save.
  virtual bool SaveState() = 0;
  virtual void RestoreState() = 0;

  virtual SurfaceMapping Mapping() const = 0;
  virtual void SetMapping(SurfaceMapping m) = 0;
  // Point conversion between device pixels and the current logical units.
  virtual void DeviceToLogical(GPoint* points, int n) const = 0;
  virtual void LogicalToDevice(GPoint* points, int n) const = 0;

  // Pen width in logical units, 0 the thinnest line; dashed and dotted styles
  // are always thinnest.
  virtual void SetPen(int style, int width, Colour colour) = 0;
  void SetNullPen() { SetPen(kPenNull, 0, 0); }
  virtual void SetSolidBrush(Colour colour) = 0;
  virtual void SetNullBrush() = 0;

  virtual void Polygon(const GPoint* points, int n) = 0;
  virtual void Polyline(const GPoint* points, int n) = 0;
  virtual void MoveTo(int32_t x, int32_t y) = 0;
  virtual void LineTo(int32_t x, int32_t y) = 0;
  // One device pixel of the colour at a logical point.
  virtual void SetPixel(int32_t x, int32_t y, Colour colour) = 0;

  virtual void SetTextAlign(unsigned align) = 0;
  virtual void SetTextColour(Colour colour) = 0;
  // Opaque text fills its box with the background colour first.
  virtual void SetBackground(bool opaque, Colour colour) = 0;
  // UTF-8 text at a reference point placed by the alignment.
  virtual void TextOut(int32_t x, int32_t y, std::string_view text) = 0;
  // Width and height of the text in the current logical units.
  virtual GSize TextExtent(std::string_view text) = 0;
  virtual void SetFont(const TLogFont& font) = 0;

  // While on, lines and fills invert the destination instead of painting.
  virtual void SetInvert(bool on) = 0;

  // Helpers.
  void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    MoveTo(x1, y1);
    LineTo(x2, y2);
  }
  GRect DeviceToLogical(const GRect& r) const;
  GRect LogicalToDevice(const GRect& r) const;
};

}  // namespace qv
