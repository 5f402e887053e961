/*
 * Draws lines, polygons, pixels and text through a QPainter from integer coordinates, which are
 * either pixels or tenths of a millimetre with y pointing up. The setters record pen, brush, font
 * and mapping in st_, and the line and polygon methods hand these to the painter through Apply()
 * just before drawing. TextOut() and SetPixel() bypass Apply() and set the painter up between
 * their own save and restore. The painter's transform found at construction, base_, lies beneath
 * both mappings.
 */
#include "graph/ui/qt_graph_surface.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPolygon>
#include <algorithm>
#include <cmath>

namespace qv {

namespace {

QColor ToQColor(Colour c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }

// An image reports dots per metre, so 11811 gives about 300 dpi (11811 * 0.0254). Other devices,
// and images without a positive value, use the logical resolution, with 96 as the last resort.
double DeviceDpi(QPainter& p, bool x) {
  QPaintDevice* d = p.device();
  if (!d) return 96.0;
  if (d->devType() == QInternal::Image) {
    const auto* img = static_cast<const QImage*>(d);
    const int dpm = x ? img->dotsPerMeterX() : img->dotsPerMeterY();
    if (dpm > 0) return dpm * 0.0254;
  }
  const int dpi = x ? d->logicalDpiX() : d->logicalDpiY();
  return dpi > 0 ? dpi : 96.0;
}

}  // namespace

// A resolution of zero or less means "ask the device". base_ is captured once, so a transform the
// caller sets on the painter later is replaced at the next Apply().
QtGraphSurface::QtGraphSurface(QPainter& painter, double dpiX, double dpiY)
    : p_(painter),
      base_(painter.worldTransform()),
      dpiX_(dpiX > 0 ? dpiX : DeviceDpi(painter, true)),
      dpiY_(dpiY > 0 ? dpiY : DeviceDpi(painter, false)) {
  st_.qfont = painter.font();
}

// There are 254 tenths of a millimetre in an inch: at 300 dpi, 254 units become 300 pixels, and
// the minus sign turns y upwards. In Qt the left factor applies first, so the units are scaled
// before base_ is applied.
QTransform QtGraphSurface::World() const {
  if (st_.mapping == SurfaceMapping::Pixels) return base_;
  return QTransform::fromScale(dpiX_ / 254.0, -dpiY_ / 254.0) * base_;
}

// Pushes st_ and the painter's own state together so that the two stacks stay in step. On false
// nothing was pushed, and a matching RestoreState() would then pop an outer level.
bool QtGraphSurface::SaveState() {
  if (!p_.isActive()) return false;
  stack_.push_back(st_);
  p_.save();
  return true;
}

void QtGraphSurface::RestoreState() {
  if (stack_.empty()) return;
  st_ = stack_.back();
  stack_.pop_back();
  p_.restore();
}

void QtGraphSurface::SetMapping(SurfaceMapping m) {
  if (m == st_.mapping) return;
  st_.mapping = m;
  st_.qfont = FontOf(st_.font);  // the record's height is in logical units
}

// Converts in place and leaves base_ out. At 300 dpi the pixel (150, 300) becomes (127, -254).
// Rounding makes a round trip inexact: pixel 3 gives 2.54, so 3 units, which LogicalToDevice()
// turns into pixel 4.
void QtGraphSurface::DeviceToLogical(GPoint* p, int n) const {
  if (st_.mapping == SurfaceMapping::Pixels) return;
  for (int i = 0; i < n; ++i) {
    p[i].x = static_cast<int32_t>(std::lround(p[i].x * 254.0 / dpiX_));
    p[i].y = -static_cast<int32_t>(std::lround(p[i].y * 254.0 / dpiY_));
  }
}

void QtGraphSurface::LogicalToDevice(GPoint* p, int n) const {
  if (st_.mapping == SurfaceMapping::Pixels) return;
  for (int i = 0; i < n; ++i) {
    p[i].x = static_cast<int32_t>(std::lround(p[i].x * dpiX_ / 254.0));
    p[i].y = static_cast<int32_t>(std::lround(-p[i].y * dpiY_ / 254.0));
  }
}

void QtGraphSurface::SetPen(int style, int width, Colour colour) {
  st_.penStyle = style;
  st_.penWidth = width;
  st_.penColour = colour;
}

void QtGraphSurface::SetSolidBrush(Colour colour) {
  st_.brushSolid = true;
  st_.brushColour = colour;
}

void QtGraphSurface::SetNullBrush() { st_.brushSolid = false; }

void QtGraphSurface::SetBackground(bool opaque, Colour colour) {
  st_.opaque = opaque;
  st_.backgroundColour = colour;
}

void QtGraphSurface::Apply(bool withBrush) {
  p_.setWorldTransform(World());
  p_.setRenderHint(QPainter::Antialiasing, antialias_);
  QPen pen;
  // The dashed and dotted styles count as thin whatever their width, so st_.penWidth matters only
  // to the other styles.
  const bool thin = st_.penWidth <= 0 || (st_.penStyle >= kPenDash && st_.penStyle <= kPenDashDotDot);
  switch (st_.penStyle) {
    case kPenDash: pen.setStyle(Qt::DashLine); break;
    case kPenDot: pen.setStyle(Qt::DotLine); break;
    case kPenDashDot: pen.setStyle(Qt::DashDotLine); break;
    case kPenDashDotDot: pen.setStyle(Qt::DashDotDotLine); break;
    case kPenNull: pen.setStyle(Qt::NoPen); break;
    default: pen.setStyle(Qt::SolidLine); break;
  }
  pen.setColor(ToQColor(st_.penColour));
  if (thin && hairline_ > 0) {
    // hairline_ is in tenths of a millimetre. The metric transform scales it already, while in
    // pixels it is converted here: 2.54 at 300 dpi gives 3 pixels.
    pen.setWidthF(st_.mapping == SurfaceMapping::Metric ? hairline_ : hairline_ * dpiX_ / 254.0);
    pen.setCosmetic(false);
    pen.setCapStyle(Qt::FlatCap);
  } else if (thin) {
    // A cosmetic pen of width 0 stays one pixel wide under any transform.
    pen.setWidth(0);
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::FlatCap);
  } else {
    pen.setWidthF(st_.penWidth);
    pen.setCosmetic(false);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
  }
  p_.setPen(pen);
  p_.setBrush(withBrush && st_.brushSolid ? QBrush(ToQColor(st_.brushColour)) : QBrush(Qt::NoBrush));
  if (st_.invert) {
    const QPaintEngine* engine = p_.paintEngine();
    if (engine && engine->hasFeature(QPaintEngine::RasterOpModes)) {
      p_.setCompositionMode(QPainter::RasterOp_NotDestination);
    } else {
      // Without raster operations, the difference with white gives the inverse, for example 255 -
      // 200 = 55. That works only with a white pen, so the recorded pen colour is set aside.
      p_.setCompositionMode(QPainter::CompositionMode_Difference);
      QPen white = p_.pen();
      white.setColor(Qt::white);
      p_.setPen(white);
    }
  } else {
    // The painter keeps its mode between calls, so an earlier inverted shape would otherwise
    // affect this one.
    p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
}

void QtGraphSurface::Polygon(const GPoint* points, int n) {
  if (n <= 0) return;
  Apply(true);
  QPolygon poly(n);
  for (int i = 0; i < n; ++i) poly.setPoint(i, points[i].x, points[i].y);
  p_.drawPolygon(poly);
}

void QtGraphSurface::Polyline(const GPoint* points, int n) {
  if (n <= 1) return;
  Apply(false);
  QPolygon poly(n);
  const QPen& pen = p_.pen();
  if (pen.isCosmetic() && pen.style() == Qt::SolidLine && !antialias_) {
    // Thin solid curves of many points: mapped here once, and drawn in
    // device pixels, where the painter takes its fastest path.
    const QTransform m = World();
    for (int i = 0; i < n; ++i) poly.setPoint(i, m.map(QPoint(points[i].x, points[i].y)));
    p_.setWorldTransform(base_);
  } else {
    for (int i = 0; i < n; ++i) poly.setPoint(i, points[i].x, points[i].y);
  }
  p_.drawPolyline(poly);
}

// The position is part of st_, so RestoreState() brings back the one held at SaveState().
void QtGraphSurface::MoveTo(int32_t x, int32_t y) { st_.current = {x, y}; }

void QtGraphSurface::LineTo(int32_t x, int32_t y) {
  Apply(false);
  p_.drawLine(QPoint(st_.current.x, st_.current.y), QPoint(x, y));
  st_.current = {x, y};
}

void QtGraphSurface::SetPixel(int32_t x, int32_t y, Colour colour) {
  const QPointF d = World().map(QPointF(x, y));
  p_.save();
  p_.setWorldTransform(base_);
  p_.fillRect(QRectF(std::floor(d.x()), std::floor(d.y()), 1, 1), ToQColor(colour));
  p_.restore();
}

QFont QtGraphSurface::FontOf(const TLogFont& f) const {
  // Starting from the painter's font keeps its family when the record has no face name.
  QFont font = p_.font();
  const std::string face = f.FaceName();
  if (!face.empty()) font.setFamily(QString::fromStdString(face));
  font.setHintingPreference(QFont::PreferNoHinting);  // sizes scale with the mapping
  font.setStyleStrategy(QFont::PreferAntialias);
  font.setWeight(f.weight <= 0 ? QFont::Normal : static_cast<QFont::Weight>(std::clamp(f.weight, 100, 900)));
  font.setItalic(f.italic != 0);
  font.setUnderline(f.underline != 0);
  font.setStrikeOut(f.strikeOut != 0);
  // A negative height is the character size itself, and zero falls back to 16.
  int h = f.height == 0 ? 16 : std::abs(f.height);
  if (f.height > 0) {
    // A positive height is the cell height (ascent + descent): find the
    // character size that gives it.
    QFont probe = font;
    // Measures at 100 pixels and scales in proportion: if the probe's cell is 125 high, a
    // requested cell of 50 gives a character size of 40.
    probe.setPixelSize(100);
    const double cell = QFontMetricsF(probe).height();
    if (cell > 0) h = static_cast<int>(std::lround(h * 100.0 / cell));
  }
  font.setPixelSize(std::max(1, h));
  return font;
}

void QtGraphSurface::SetFont(const TLogFont& font) {
  st_.font = font;
  st_.qfont = FontOf(font);
}

// Uses the same font metrics as TextOut(), so the result matches the background box drawn there,
// apart from rounding to whole units.
GSize QtGraphSurface::TextExtent(std::string_view text) {
  const QFontMetricsF fm(st_.qfont);
  const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  return {static_cast<int32_t>(std::lround(fm.horizontalAdvance(s))),
          static_cast<int32_t>(std::lround(fm.height()))};
}

void QtGraphSurface::TextOut(int32_t x, int32_t y, std::string_view text) {
  const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  const QFontMetricsF fm(st_.qfont);
  const double w = fm.horizontalAdvance(s), h = fm.height(), ascent = fm.ascent();
  double ox = 0, oy = 0;
  switch (st_.align & kAlignHorizontalMask) {
    case kAlignRight: ox = -w; break;
    case kAlignCenter: ox = -w / 2; break;
    default: break;
  }
  switch (st_.align & kAlignVerticalMask) {
    case kAlignBottom: oy = -h; break;
    case kAlignBaseline: oy = -ascent; break;
    default: break;
  }
  p_.save();
  // A local frame with y down at the reference point, whatever the mapping.
  QTransform local = QTransform::fromTranslate(x, y) * World();
  // The metric mapping has y up, which would draw the glyphs upside down, so a second flip,
  // applied first, cancels it.
  if (st_.mapping == SurfaceMapping::Metric) local = QTransform::fromScale(1, -1) * local;
  p_.setWorldTransform(local);
  p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p_.setFont(st_.qfont);
  if (st_.opaque) p_.fillRect(QRectF(ox, oy, w, h), ToQColor(st_.backgroundColour));
  p_.setPen(ToQColor(st_.textColour));
  // drawText() expects the baseline, hence the added ascent. With baseline alignment oy is
  // -ascent, so the two cancel and the baseline falls on y.
  p_.drawText(QPointF(ox, oy + ascent), s);
  p_.restore();
}

}  // namespace qv
