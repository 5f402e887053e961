/*
 * Checks a painting surface that wraps a QPainter, first alone and then beneath whole plots. The
 * early tests draw one primitive each on an in-memory image and assert coordinates, text size or
 * pixel values. The later ones feed synthetic readings to the plot classes, draw them through the
 * surface and count pixels near each curve's colour, so they tolerate font and layout differences.
 * In each test painting must end before the pixels are examined.
 */
#include "graph/ui/qt_graph_surface.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <cmath>

#include "graph/horizontal_renderer.h"
#include "graph/vertical_renderer.h"

namespace qv {
namespace {

constexpr Colour kBackground = Rgb(240, 240, 240);
// The curve colours lie far apart, and far from the black and grey used for axes and grid, so a
// pixel matches at most one under CountColour's default tolerance. Green against black, the
// closest pair, still differs by 128.
constexpr Colour kPressure = Rgb(0, 0, 255);
constexpr Colour kTemperature = Rgb(255, 0, 0);
constexpr Colour kNoise = Rgb(0, 128, 0);

QImage MakeImage(int w, int h, double dpi) {
  QImage img(w, h, QImage::Format_RGB32);
  // QImage stores whole dots per metre, so the resolution is rounded: 254 dpi gives exactly 10000,
  // while 96 dpi gives 3780, slightly above 96.
  img.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
  img.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
  img.fill(Qt::white);
  return img;
}

// The tolerance limits the sum of the three channel differences, which lets antialiased edge
// pixels count. Pass 0 for kBackground: white differs from it by only 3 * 15 = 45 and would match
// under the default of 60.
int CountColour(const QImage& img, Colour c, int tolerance = 60) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor q = img.pixelColor(x, y);
      if (std::abs(q.red() - RedOf(c)) + std::abs(q.green() - GreenOf(c)) + std::abs(q.blue() - BlueOf(c)) <=
          tolerance)
        ++n;
    }
  return n;
}

TEST(QtGraphSurface, MapsTenthsOfAMillimetreWithYUp) {
  QImage img = MakeImage(100, 100, 254);  // 10 pixels per millimetre
  QPainter p(&img);
  QtGraphSurface s(p);
  EXPECT_NEAR(s.DpiX(), 254.0, 0.1);
  EXPECT_EQ(s.Mapping(), SurfaceMapping::Pixels);
  ASSERT_TRUE(s.SaveState());
  s.SetMapping(SurfaceMapping::Metric);
  GPoint pts[2] = {{50, 20}, {0, 0}};
  s.DeviceToLogical(pts, 2);
  EXPECT_EQ(pts[0], (GPoint{50, -20}));
  // Only the first point is converted back, which is enough to show that the two conversions undo
  // each other.
  s.LogicalToDevice(pts, 1);
  EXPECT_EQ(pts[0], (GPoint{50, 20}));
  // A filled square from (10, -10) to (30, -30) units covers those pixels.
  s.SetSolidBrush(Rgb(255, 0, 0));
  s.SetNullPen();
  const GPoint sq[4] = {{10, -10}, {30, -10}, {30, -30}, {10, -30}};
  s.Polygon(sq, 4);
  // The mapping was changed after SaveState, so restoring must bring Pixels back.
  s.RestoreState();
  EXPECT_EQ(s.Mapping(), SurfaceMapping::Pixels);
  p.end();
  EXPECT_EQ(img.pixelColor(20, 20), QColor(255, 0, 0));
  EXPECT_EQ(img.pixelColor(5, 5), QColor(Qt::white));
  EXPECT_EQ(img.pixelColor(40, 20), QColor(Qt::white));
}

TEST(QtGraphSurface, TextIsUprightAndSizedInUnits) {
  // A capital T: its bar is at the top of the glyph. Drawn with its top at a
  // point, ink must start just below that point and the bar row must be the
  // widest, in either mapping.
  for (SurfaceMapping m : {SurfaceMapping::Pixels, SurfaceMapping::Metric}) {
    QImage img = MakeImage(200, 200, 254);
    QPainter p(&img);
    QtGraphSurface s(p);
    s.SetMapping(m);
    TLogFont f;
    f.height = -100;  // 10 mm characters: 100 pixels at 254 dpi
    s.SetFont(f);
    const GSize e = s.TextExtent("T");
    // A negative height sizes the characters without their internal leading, so the full line
    // extent must come out somewhat larger than 100.
    EXPECT_GT(e.cy, 100);
    EXPECT_LT(e.cy, 130);
    s.SetTextColour(Rgb(0, 0, 0));
    s.SetBackground(false, 0);
    s.SetTextAlign(kAlignLeft | kAlignTop);
    s.TextOut(50, m == SurfaceMapping::Metric ? -50 : 50, "T");
    p.end();
    int firstInk = -1, widestRow = -1, widest = 0;
    for (int y = 0; y < img.height(); ++y) {
      int ink = 0;
      for (int x = 0; x < img.width(); ++x) ink += img.pixelColor(x, y).red() < 128;
      if (ink && firstInk < 0) firstInk = y;
      // The strict comparison keeps the topmost of equally wide rows, so widestRow is the upper
      // edge of the bar rather than a row further down.
      if (ink > widest) widest = ink, widestRow = y;
    }
    EXPECT_GE(firstInk, 50);
    EXPECT_LT(firstInk, 80);
    EXPECT_LT(widestRow - firstInk, 15) << "the bar of the T is not on top";
  }
}

TEST(QtGraphSurface, InvertingTwiceRestoresTheImage) {
  QImage img = MakeImage(50, 50, 96);
  img.fill(QColor(10, 100, 200));
  const QImage before = img.copy();
  QPainter p(&img);
  QtGraphSurface s(p);
  s.SetPen(kPenSolid, 0, Rgb(255, 255, 255));
  s.SetInvert(true);
  s.Line(25, 0, 25, 49);
  p.end();
  // Inverting with a white pen flips every bit of each channel: 10, 100, 200 become 245, 155, 55.
  EXPECT_EQ(img.pixelColor(25, 10), QColor(245, 155, 55));
  QPainter p2(&img);
  QtGraphSurface s2(p2);
  s2.SetPen(kPenSolid, 0, Rgb(255, 255, 255));
  s2.SetInvert(true);
  s2.Line(25, 0, 25, 49);
  p2.end();
  EXPECT_EQ(img, before);
}

// Generated readings of a run: pressure rising in steps, temperature, and a
// noisy channel with a gap.
TYTFragmentList Ramp(int64_t start, int64_t period, int n, double base, double slope, double wobble,
                     double noise, int gapAt = -1, int64_t gap = 0) {
  TYTFragmentList list;
  std::vector<float> v;
  int64_t t0 = start;
  uint32_t seed = 12345;
  // Closes the samples gathered so far as one fragment starting at t0, then makes next the start
  // of the following fragment.
  auto flush = [&](int64_t next) {
    TYTFragment f;
    f.start = t0;
    f.period = period;
    f.SetSamples(v.data(), static_cast<int32_t>(v.size()));
    list.Add(f);
    v.clear();
    t0 = next;
  };
  for (int i = 0; i < n; ++i) {
    // The gap moves the start of the second fragment, and with it all later samples. With gapAt
    // 4000, period 1000 and gap 600000, the first fragment starts at 0 and the second at 4600000.
    // The default gapAt of -1 never matches, giving one unbroken fragment.
    if (i == gapAt) flush(start + static_cast<int64_t>(i) * period + gap);
    // A fixed seed and wrapping unsigned arithmetic yield the same noise on each run.
    seed = seed * 1103515245u + 12345u;
    // Sixteen bits are scaled to -0.5..0.5, so noise is the full peak-to-peak width: 12 means plus
    // or minus 6.
    const double r = ((seed >> 8) & 0xFFFF) / 65535.0 - 0.5;
    v.push_back(static_cast<float>(base + slope * i + wobble * std::sin(i / 300.0) + noise * r));
  }
  flush(0);
  return list;
}

template <typename Plot>
QImage RenderRun(int w, int h, double dpi) {
  Plot g;
  // EXPECT is needed here because a fatal ASSERT returns void, which a function returning QImage
  // cannot do.
  EXPECT_TRUE(g.Reset(3));
  g.SetTimeFormat(PlotTimeFormat::Clock);
  g.SetTimeRange(0, 7200000);  // two hours
  const int n = 7200;
  g.SetSeries(0, Ramp(0, 1000, n, 120, 0.03, 8, 0.5));
  g.SetSeries(1, Ramp(0, 1000, n, 18, 0.002, 2, 0.2));
  g.SetSeries(2, Ramp(0, 1000, n, 40, 0, 10, 12, 4000, 600000));
  g.SetName(0, "Давление, атм");
  g.SetName(1, "Температура, °C");
  g.SetName(2, "Шум");
  g.SetCurveColour(0, kPressure);
  g.SetCurveColour(1, kTemperature);
  g.SetCurveColour(2, kNoise);
  g.SetStepDrawing(2, false);
  g.SetPenStyle(1, kPenInsideFrame);
  g.SetPenWidth(1, 5);
  g.SetBackgroundColour(kBackground);
  g.SetAxisColour(Rgb(0, 0, 0));
  g.SetGridColour(Rgb(128, 128, 128));
  g.SetSecondAxisColour(Rgb(64, 64, 64));
  g.SetGridMode(10);
  g.SetLegendLines(true);
  // The larger bound comes first. Both ranges enclose the generated data: temperature stays within
  // about 16 to 35, noise within 24 to 56.
  g.SetDataBounds(1, 40, 10);
  g.SetDataBounds(2, 80, 0);
  QImage img = MakeImage(w, h, dpi);
  QPainter p(&img);
  p.setRenderHint(QPainter::TextAntialiasing);
  QtGraphSurface s(p);
  g.DrawInRect(s, {0, 0, w, h});
  p.end();
  return img;
}

TEST(GraphPictureGui, HorizontalAndVerticalPlotsOfARun) {
  const QImage horiz = RenderRun<THorizGT>(1600, 900, 150);
  const QImage vert = RenderRun<TVertGT>(900, 1400, 150);
  const QString dir = QStringLiteral(QUORVEL_BINARY_DIR);
  ASSERT_TRUE(horiz.save(dir + "/graph_horizontal.png"));
  ASSERT_TRUE(vert.save(dir + "/graph_vertical.png"));
  for (const QImage* img : {&horiz, &vert}) {
    EXPECT_GT(CountColour(*img, kBackground, 0), img->width() * img->height() / 2);
    EXPECT_GT(CountColour(*img, kPressure), 300);
    EXPECT_GT(CountColour(*img, kTemperature), 300);
    EXPECT_GT(CountColour(*img, kNoise), 300);
  }
}

TEST(QtGraphSurface, APictureReplaysTheSamePlot) {
  QPicture pic;
  {
    QPainter p(&pic);
    // A picture has no pixels of its own, so the resolution is passed explicitly and matches the
    // 96 dpi image used for replay.
    QtGraphSurface s(p, 96, 96);
    THorizGT g;
    ASSERT_TRUE(g.Reset(1));
    g.SetTimeRange(0, 100);
    g.SetSeries(0, Ramp(0, 1, 100, 10, 0.1, 0, 0));
    g.SetCurveColour(0, kPressure);
    g.SetBackgroundColour(kBackground);
    // The rectangle equals the size of the replay image, so drawing the picture at the origin
    // covers it fully. The enclosing scope then destroys the painter, which ends the recording
    // before it is replayed.
    g.DrawInRect(s, {0, 0, 400, 300});
  }
  QImage img = MakeImage(400, 300, 96);
  QPainter p(&img);
  p.drawPicture(0, 0, pic);
  p.end();
  EXPECT_GT(CountColour(img, kBackground, 0), 400 * 300 / 2);
  EXPECT_GT(CountColour(img, kPressure), 50);
}

}  // namespace
}  // namespace qv
