#pragma once
// A drawing surface that records what a plot draws, for tests of the graph
// engine without a window. It keeps every operation with the pen, brush,
// text state and mapping in effect, and measures text deterministically:
// each character is half the font height wide, a line is the font height.
#include <string>
#include <vector>

#include "graph/graph_surface.h"

namespace qv::test {

struct RecordedOp {
  enum Kind { Polygon, Polyline, Line, Pixel, Text };
  Kind kind = Line;
  std::vector<GPoint> points;  // Line: from and to; Pixel, Text: the reference point
  SurfaceMapping mapping = SurfaceMapping::Pixels;
  int penStyle = kPenSolid;
  int penWidth = 0;
  Colour penColour = 0;
  bool brushSolid = false;
  Colour brushColour = 0;
  bool invert = false;
  Colour pixelColour = 0;
  std::string text;
  unsigned align = 0;
  Colour textColour = 0;
  bool opaque = false;
  Colour backgroundColour = 0;
  int32_t fontHeight = 0;
};

class RecordingSurface : public GraphSurface {
 public:
  // `dpi` device pixels per inch; at 254 one pixel is one 0.1-mm unit.
  explicit RecordingSurface(int dpi = 254) : dpi_(dpi) {}

  bool SaveState() override;
  void RestoreState() override;
  SurfaceMapping Mapping() const override { return st_.mapping; }
  void SetMapping(SurfaceMapping m) override { st_.mapping = m; }
  void DeviceToLogical(GPoint* points, int n) const override;
  void LogicalToDevice(GPoint* points, int n) const override;
  void SetPen(int style, int width, Colour colour) override;
  void SetSolidBrush(Colour colour) override;
  void SetNullBrush() override;
  void Polygon(const GPoint* points, int n) override;
  void Polyline(const GPoint* points, int n) override;
  void MoveTo(int32_t x, int32_t y) override;
  void LineTo(int32_t x, int32_t y) override;
  void SetPixel(int32_t x, int32_t y, Colour colour) override;
  void SetTextAlign(unsigned align) override { st_.align = align; }
  void SetTextColour(Colour colour) override { st_.textColour = colour; }
  void SetBackground(bool opaque, Colour colour) override;
  void TextOut(int32_t x, int32_t y, std::string_view text) override;
  GSize TextExtent(std::string_view text) override;
  void SetFont(const TLogFont& font) override { st_.font = font; }
  void SetInvert(bool on) override { st_.invert = on; }

  // What was drawn.
  std::vector<RecordedOp> ops;
  // Operations of one kind, optionally only those drawn with a pen colour.
  std::vector<RecordedOp> Of(RecordedOp::Kind kind) const;
  std::vector<RecordedOp> Of(RecordedOp::Kind kind, Colour penColour) const;
  std::vector<std::string> Texts() const;
  const RecordedOp* FindText(const std::string& text) const;

  int depth() const { return static_cast<int>(stack_.size()); }
  bool failSave = false;  // SaveState answers false

 private:
  struct State {
    SurfaceMapping mapping = SurfaceMapping::Pixels;
    int penStyle = kPenSolid, penWidth = 0;
    Colour penColour = 0;
    bool brushSolid = true;
    Colour brushColour = Rgb(255, 255, 255);
    unsigned align = 0;
    Colour textColour = 0;
    bool opaque = true;
    Colour backgroundColour = Rgb(255, 255, 255);
    TLogFont font;
    bool invert = false;
  };
  RecordedOp Start(RecordedOp::Kind kind) const;

  int dpi_;
  State st_;
  std::vector<State> stack_;
  GPoint current_;
};

}  // namespace qv::test
