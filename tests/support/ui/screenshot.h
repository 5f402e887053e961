#pragma once
// Screenshots of several top-level windows as a crew would see them on the
// desktop: each window's picture at its place, under a caption bar with its
// title (the offscreen platform draws no window frames), saved as PNG into
// the build folder.
#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

namespace qv::test {

inline QString ScreenshotPath(const std::string& name) {
  return QString::fromStdString(std::string(QUORVEL_BINARY_DIR) + "/" + name);
}

// The windows in the order given (later ones on top). A window gets one
// caption bar for itself and one for every window standing wholly above it
// in the same columns, so bars never cover a picture.
inline QImage Desktop(const std::vector<QWidget*>& windows) {
  constexpr int kBar = 22;
  struct Placed {
    QWidget* w;
    QRect at;  // picture
  };
  std::vector<Placed> placed;
  QRect all;
  for (QWidget* w : windows) {
    if (!w || !w->isVisible()) continue;
    const QRect g = w->geometry();
    int above = 0;
    for (QWidget* o : windows)
      if (o && o != w && o->isVisible() && o->geometry().bottom() <= g.top() &&
          o->geometry().right() >= g.left() && o->geometry().left() <= g.right())
        ++above;
    const QRect at = g.translated(0, kBar * (above + 1));
    placed.push_back({w, at});
    all |= at.adjusted(0, -kBar, 0, 0);
  }
  QImage img(all.size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  img.fill(QColor(58, 110, 165));
  QPainter p(&img);
  p.translate(-all.topLeft());
  QFont f("DejaVu Sans");
  f.setPixelSize(13);
  f.setBold(true);
  p.setFont(f);
  for (const Placed& pl : placed) {
    const QRect bar(pl.at.left(), pl.at.top() - kBar, pl.at.width(), kBar);
    p.fillRect(bar, pl.w->isActiveWindow() ? QColor(40, 70, 140) : QColor(110, 120, 140));
    p.setPen(Qt::white);
    p.drawText(bar.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, pl.w->windowTitle());
    p.drawPixmap(pl.at.topLeft(), pl.w->grab());
    p.setPen(QColor(30, 30, 30));
    p.drawRect(pl.at.adjusted(0, -kBar, -1, -1));
  }
  return img;
}

inline bool SaveScreenshot(const std::vector<QWidget*>& windows, const std::string& name) {
  QApplication::processEvents();
  return Desktop(windows).save(ScreenshotPath(name), "PNG");
}

}  // namespace qv::test
