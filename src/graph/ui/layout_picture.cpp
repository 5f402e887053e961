/*
 * Records a drawing callback into a picture of fixed frame and resolution, and replays such a
 * picture stretched into a target rectangle. The other two functions draw content that fits such a
 * callback: panel text and the first page of a document, both bounded by a frame in device pixels.
 * The recording is finished before the picture is handed out, so playing needs neither the
 * callback nor the data it drew from.
 */
#include "graph/ui/layout_picture.h"

#include <QAbstractTextDocumentLayout>
#include <QPaintDevice>
#include <QPainter>
#include <QTextDocument>
#include <algorithm>
#include <cstring>
#include <vector>

#include "graph/ui/qt_graph_surface.h"

namespace qv {

std::unique_ptr<LayoutPicture> RecordPicture(QSize frame, double dpi, const std::function<void(QPainter&)>& draw) {
  auto pic = std::make_unique<LayoutPicture>();
  pic->frame = frame;
  pic->dpi = dpi;
  QPainter p(&pic->picture);
  p.setClipRect(QRect(QPoint(0, 0), frame));
  draw(p);
  p.end();
  // The frame, not the drawing, is the picture's extent.
  pic->picture.setBoundingRect(QRect(QPoint(0, 0), frame));
  return pic;
}

void PlayPicture(QPainter& painter, const LayoutPicture& pic, const QRectF& target) {
  if (pic.frame.isEmpty() || target.isEmpty()) return;
  const QPaintDevice* device = painter.device();
  const double deviceDpiX = device && device->logicalDpiX() > 0 ? device->logicalDpiX() : 96.0;
  const double deviceDpiY = device && device->logicalDpiY() > 0 ? device->logicalDpiY() : 96.0;
  painter.save();
  // The offset comes before the scaling, so it is not scaled itself. A frame 4000 pixels wide on a
  // target of 800 gives a factor of 0.2.
  painter.translate(target.topLeft());
  painter.scale(target.width() / pic.frame.width(), target.height() / pic.frame.height());
  // QPicture scales by target dpi / its own dpi when it plays: undo that.
  painter.scale(pic.picture.logicalDpiX() / deviceDpiX, pic.picture.logicalDpiY() / deviceDpiY);
  painter.drawPicture(0, 0, pic.picture);
  painter.restore();
}

void DrawPanelText(QPainter& painter, double dpi, const std::string& text, QSize frame) {
  std::vector<std::string_view> lines;
  // The end position itself is let through, so "A\n\nB\n" splits into "A", "", "B" and ""; empty
  // lines at the end are then dropped, those between stay. The views point into text.
  for (size_t from = 0; from <= text.size();) {
    size_t to = text.find('\n', from);
    if (to == std::string::npos) to = text.size();
    lines.push_back(std::string_view(text).substr(from, to - from));
    from = to + 1;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.empty()) return;

  QtGraphSurface s(painter, dpi, dpi);
  if (!s.SaveState()) return;
  s.SetMapping(SurfaceMapping::Metric);
  TLogFont font;
  font.height = kPanelFontHeight;
  font.charSet = 204;
  font.pitchAndFamily = 2;  // variable pitch, default face
  s.SetFont(font);
  // Smaller, down to half, when the lines would not fit the frame.
  const double frameW = frame.width() * 254.0 / dpi, frameH = frame.height() * 254.0 / dpi;
  // Starts at 1 because the frame width is divided by it below.
  int32_t widest = 1;
  for (std::string_view l : lines) widest = std::max(widest, s.TextExtent(l).cx);
  const double line = std::max(1, s.TextExtent("Ay").cy);
  // In units of 0.1 mm: 25 lines of 50 need 1250, so a frame 1000 high gives 0.8 and a font height
  // of 40. The height never goes below 25.
  const double fit = std::min({1.0, frameH / (line * static_cast<double>(lines.size())), frameW / widest});
  font.height = std::max(kPanelFontHeight / 2, static_cast<int32_t>(kPanelFontHeight * fit));
  s.SetFont(font);
  s.SetTextAlign(kAlignLeft | kAlignTop);
  s.SetTextColour(Rgb(0, 0, 0));
  s.SetBackground(false, Rgb(255, 255, 255));
  const int32_t step = s.TextExtent("Ay").cy;
  int32_t y = 0;
  // Here y grows upwards, so each line, empty ones included, steps it down.
  for (std::string_view l : lines) {
    if (!l.empty()) s.TextOut(0, y, l);
    y -= step;
  }
  s.RestoreState();
}

void DrawDocumentFirstPage(QPainter& painter, QTextDocument& document, QSize frame) {
  // Changes the caller's document: its margin and page size stay set afterwards.
  document.setDocumentMargin(0);
  document.setPageSize(QSizeF(frame));
  painter.save();
  const QRectF page(QPointF(0, 0), QSizeF(frame));
  painter.setClipRect(page, Qt::IntersectClip);
  QAbstractTextDocumentLayout::PaintContext ctx;
  ctx.clip = page;
  ctx.palette.setColor(QPalette::Text, Qt::black);
  document.documentLayout()->draw(&painter, ctx);
  painter.restore();
}

}  // namespace qv
