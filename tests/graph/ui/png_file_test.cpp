// The fast PNG writer: a drawn picture read back by Qt's own PNG reader holds
// the same pixels, its resolution, and stays about as small as Qt's file.
#include "graph/ui/png_file.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <cmath>
#include <cstring>
#include <QImage>
#include <QPainter>

#include "support/scripted_services.h"

namespace qv {
namespace {

// A graph-like picture: white paper, a grid, curves with antialiasing and text.
QImage Picture(int w, int h, QImage::Format format) {
  QImage img(w, h, format);
  img.fill(Qt::white);
  img.setDotsPerMeterX(3780);
  img.setDotsPerMeterY(3780);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(200, 200, 200));
  for (int x = 0; x < w; x += 40) p.drawLine(x, 0, x, h);
  for (int y = 0; y < h; y += 40) p.drawLine(0, y, w, y);
  p.setPen(QPen(QColor(0, 0, 255), 2));
  QPointF last(0, h / 2.0);
  for (int x = 1; x < w; ++x) {
    const QPointF next(x, h / 2.0 + h / 3.0 * std::sin(x * 0.03) + (x % 7));
    p.drawLine(last, next);
    last = next;
  }
  p.setPen(Qt::red);
  p.drawText(QRect(10, 10, w - 20, 40), Qt::AlignLeft, QString::fromUtf8("Давление, МПа 12.345"));
  return img;
}

TEST(PngFile, ReadsBackAsTheSamePixels) {
  test::TempDir dir;
  struct Case {
    int w, h;
    QImage::Format format;
  } cases[] = {{640, 480, QImage::Format_RGB32}, {1, 1, QImage::Format_RGB32}, {333, 97, QImage::Format_ARGB32},
               {1600, 900, QImage::Format_RGB888}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    const QImage img = Picture(c.w, c.h, c.format);
    const QString path = QString::fromStdString(dir.file("fast.png"));
    ASSERT_TRUE(SavePngFast(img, path));
    QImage back(path, "PNG");
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), img.size());
    EXPECT_EQ(back.dotsPerMeterX(), 3780);
    const QImage a = img.convertToFormat(QImage::Format_RGB32), b = back.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < a.height(); ++y)
      ASSERT_EQ(0, std::memcmp(a.constScanLine(y), b.constScanLine(y), static_cast<size_t>(a.width()) * 4)) << "row " << y;
    if (c.w >= 640) {
      // Not far from the default encoder's size.
      const QString qt = QString::fromStdString(dir.file("qt.png"));
      ASSERT_TRUE(img.save(qt, "PNG"));
      EXPECT_LT(QFileInfo(path).size(), 4 * QFileInfo(qt).size());
    }
  }
  EXPECT_FALSE(SavePngFast(Picture(8, 8, QImage::Format_RGB32), QString::fromStdString(dir.file("no/such/dir.png"))));
  EXPECT_FALSE(SavePngFast(QImage(), QString::fromStdString(dir.file("null.png"))));
}

}  // namespace
}  // namespace qv
