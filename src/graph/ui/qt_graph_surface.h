#pragma once
// The graph engine's drawing surface on a QPainter: widgets, images, printers
// and QPicture recordings. Device pixels are the painter's coordinates when
// the surface is made; the 0.1-mm mapping scales them by the device's
// resolution with y pointing up. Text is drawn under a local flip so that it
// reads upright in either mapping.
#include <QFont>
#include <QPainter>
#include <QTransform>
#include <vector>

#include "graph/graph_surface.h"

namespace qv {

class QtGraphSurface : public GraphSurface {
 public:
  // dpi 0: the resolution of the painter's device (an image's dots per
  // metre, a printer's or widget's logical resolution). A QPicture records
  // at its own resolution; pass the target's when the picture is played into
  // a printer or a large image without rescaling.
  explicit QtGraphSurface(QPainter& painter, double dpiX = 0, double dpiY = 0);

  // Smooth lines (off by default: crisp single-pixel lines like a plotter).
  void SetAntialiasing(bool on) { antialias_ = on; }
  // The thinnest line as a width in 0.1 mm that scales with the drawing
  // (for paper, where one printer dot is too faint); 0: one device pixel.
  void SetHairline(int32_t units) { hairline_ = units; }
  double DpiX() const { return dpiX_; }
  double DpiY() const { return dpiY_; }

  bool SaveState() override;
  void RestoreState() override;
  SurfaceMapping Mapping() const override { return st_.mapping; }
  void SetMapping(SurfaceMapping m) override;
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
  void SetFont(const TLogFont& font) override;
  void SetInvert(bool on) override { st_.invert = on; }

  // The Qt font a record gives at the current mapping.
  QFont FontOf(const TLogFont& font) const;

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
    QFont qfont;
    bool invert = false;
    GPoint current;
  };
  void Apply(bool withBrush);
  QTransform World() const;

  QPainter& p_;
  QTransform base_;
  double dpiX_, dpiY_;
  bool antialias_ = false;
  int32_t hairline_ = 0;
  State st_;
  std::vector<State> stack_;
};

}  // namespace qv
