// Drawing the plot page with Qt Gui: a QImage saved as PNG, or a PDF page.
// Each track is drawn by its own plot through the same QPainter surface as
// the screen's track windows.
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "cli/plot.h"
#include "graph/ui/png_file.h"
#include "graph/ui/qt_graph_surface.h"

namespace qv::cli {
namespace {

// A headless application for the fonts, for the time of one drawing: always
// the offscreen platform.
// Qt's notes about the headless session (no runtime directory, no display)
// are not the user's business; its critical messages still go to stderr.
void QuietQtNotes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) return;
  std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

class HeadlessApp {
 public:
  HeadlessApp() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    previous_ = qInstallMessageHandler(QuietQtNotes);
    if (QGuiApplication::instance() == nullptr) app_ = std::make_unique<QGuiApplication>(argc_, argv_);
  }
  ~HeadlessApp() {
    app_.reset();
    qInstallMessageHandler(previous_);
  }

 private:
  int argc_ = 1;
  char name_[8] = "quorvel";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QGuiApplication> app_;
  QtMessageHandler previous_ = nullptr;
};

// Title strip above the tracks, then the tracks one below the other
// (horizontal) or side by side (vertical), all in device pixels.
void DrawPage(QPainter& painter, PlotPage& page, const QRect& area, double dpi) {
  painter.fillRect(area, Qt::white);
  const int titleHeight = static_cast<int>(dpi * 0.3);
  QFont font("DejaVu Sans");
  font.setPixelSize(std::max(8, static_cast<int>(dpi * 0.14)));
  painter.setFont(font);
  painter.setPen(Qt::black);
  const int indent = static_cast<int>(dpi * 0.1);
  painter.drawText(QRect(area.left() + indent, area.top(), area.width() - indent, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromStdString(page.title));

  const QRect tracks(area.left(), area.top() + titleHeight, area.width(), area.height() - titleHeight);
  const int n = static_cast<int>(page.tracks.size());
  QtGraphSurface surface(painter, dpi, dpi);
  for (int i = 0; i < n; ++i) {
    GRect r;
    if (page.vertical) {
      const int w = tracks.width() / n;
      r = {tracks.left() + i * w, tracks.top(), tracks.left() + (i + 1) * w - 1, tracks.bottom()};
    } else {
      const int h = tracks.height() / n;
      r = {tracks.left(), tracks.top() + i * h, tracks.right(), tracks.top() + (i + 1) * h - 1};
    }
    surface.SetMapping(SurfaceMapping::Pixels);
    page.tracks[static_cast<size_t>(i)]->Draw(surface, r, *page.settings);
  }
}

}  // namespace

bool RenderPlot(PlotPage& page, PlotFormat format, const std::string& path, std::string& error) {
  HeadlessApp app;
  const QString file = QString::fromStdString(path);
  const int n = std::max<int>(1, static_cast<int>(page.tracks.size()));
  if (format == PlotFormat::Png) {
    constexpr double kDpi = 96;
    const QSize size = page.vertical ? QSize(520 * n, 1400) : QSize(1600, 60 + 420 * n);
    QImage image(size, QImage::Format_RGB32);
    image.setDotsPerMeterX(static_cast<int>(kDpi / 0.0254 + 0.5));
    image.setDotsPerMeterY(static_cast<int>(kDpi / 0.0254 + 0.5));
    {
      QPainter painter(&image);
      DrawPage(painter, page, QRect(QPoint(0, 0), size), kDpi);
    }
    if (!SavePngFast(image, file)) {
      error = "Не удалось записать файл " + path;
      return false;
    }
    return true;
  }
  QPdfWriter pdf(file);
  constexpr int kPdfDpi = 300;
  pdf.setResolution(kPdfDpi);
  pdf.setTitle(QString::fromStdString(page.title));
  pdf.setCreator("quorvel");
  pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                page.vertical ? QPageLayout::Portrait : QPageLayout::Landscape,
                                QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
  QPainter painter;
  if (!painter.begin(&pdf)) {
    error = "Не удалось записать файл " + path;
    return false;
  }
  const QRect area(0, 0, pdf.width(), pdf.height());
  DrawPage(painter, page, area, pdf.logicalDpiX());
  if (!painter.end()) {
    error = "Не удалось записать файл " + path;
    return false;
  }
  return true;
}

}  // namespace qv::cli
