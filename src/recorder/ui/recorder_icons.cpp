#include "recorder/ui/recorder_icons.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace qv {

namespace {
const char* ResourceOf(RecorderImage image) {
  switch (image) {
    case RecorderImage::Record: return ":/recorder/record.svg";
    case RecorderImage::Stop: return ":/recorder/stop.svg";
    case RecorderImage::NextFile: return ":/recorder/next_file.svg";
    case RecorderImage::CatchDepth: return ":/recorder/catch_depth.svg";
  }
  return "";
}
}  // namespace

QIcon RecorderIcon(RecorderImage image) {
  QSvgRenderer svg(QString::fromLatin1(ResourceOf(image)));
  QIcon icon;
  if (!svg.isValid()) return icon;
  // Drawn once at each size the tool bar may ask for (and for screens with
  // twice the pixels); the style makes the disabled look from them.
  for (int size : {16, 24, 32, 48, 64}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter);
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace qv
