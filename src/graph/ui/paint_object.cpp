/*
 * Shows a recorded picture as a widget that the mouse can select, drag and resize, with an
 * inverted outline on the parent as the only feedback during a drag. A press fixes the start point
 * and the kind of drag, each move takes the previous outline away and puts a new one, and the
 * release applies the final geometry. The outlines live in one overlay per parent and are removed
 * by toggling exactly the same rectangle again, so an outline must be removed before the geometry,
 * the stored points or the drag flags change.
 */
#include "graph/ui/paint_object.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

namespace qv {
namespace {

// White lines that invert what lies beneath.
void InvertMode(QPainter& p) {
  // White drawn in Difference mode gives 255 minus the colour beneath, which is the same inversion
  // for engines that lack raster operations.
  const QPaintEngine* engine = p.paintEngine();
  if (engine && engine->hasFeature(QPaintEngine::RasterOpModes))
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
  else
    p.setCompositionMode(QPainter::CompositionMode_Difference);
}

}  // namespace

// The overlay covers the whole parent, lets the mouse through to the elements beneath, and watches
// the parent's resizing to keep covering it.
OutlineOverlay::OutlineOverlay(QWidget* parent) : QWidget(parent) {
  setObjectName("OutlineOverlay");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setGeometry(parent->rect());
  parent->installEventFilter(this);
  raise();
  show();
}

OutlineOverlay* OutlineOverlay::Of(QWidget* parent) {
  if (!parent) return nullptr;
  // Only direct children count, so an overlay deeper in the widget tree is not taken for this
  // parent's own.
  auto* o = parent->findChild<OutlineOverlay*>(QString(), Qt::FindDirectChildrenOnly);
  return o ? o : new OutlineOverlay(parent);
}

bool OutlineOverlay::eventFilter(QObject* watched, QEvent* e) {
  if (watched == parentWidget() && e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return false;
}

// Rectangles are compared exactly: a second call removes the outline only if all four sides are
// equal.
void OutlineOverlay::Toggle(const QRect& r) {
  auto it = std::find(outlines_.begin(), outlines_.end(), r);
  if (it != outlines_.end()) outlines_.erase(it);
  else outlines_.push_back(r);
  raise();
  update();
}

void OutlineOverlay::paintEvent(QPaintEvent*) {
  if (outlines_.empty()) return;
  QPainter p(this);
  InvertMode(p);
  p.setPen(QPen(Qt::white, 1));
  p.setBrush(Qt::NoBrush);
  // A one pixel pen draws the right and bottom edges one pixel outside the rectangle, so it is
  // shrunk by one to stay within r.
  for (const QRect& r : outlines_) p.drawRect(r.adjusted(0, 0, -1, -1));
}

TPaintObject::TPaintObject(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(false);
}

TPaintObject::~TPaintObject() {
  // The outline belongs to the parent's overlay and would stay on the screen after an element that
  // goes away in the middle of a drag.
  if (moving_ || sizing_) RemoveOutline();
}

void TPaintObject::SetSelected(bool on) {
  selected_ = on;
  PaintSel(on);
}

std::array<QPoint, 8> TPaintObject::GripCentres() const {
  const int w = width(), h = height();
  return {QPoint(5, 5),         QPoint(w / 2, 5),     QPoint(w - 5, 5), QPoint(w - 5, h / 2),
          QPoint(w - 5, h - 5), QPoint(w / 2, h - 5), QPoint(5, h - 5), QPoint(5, h / 2)};
}

int TPaintObject::SizeHitTest(int x, int y) const {
  if (!selected_) return -1;
  const auto c = GripCentres();
  // On a small element the grips overlap, and the lowest number wins.
  for (int i = 0; i < 8; ++i)
    if (std::abs(c[static_cast<size_t>(i)].x() - x) <= 5 && std::abs(c[static_cast<size_t>(i)].y() - y) <= 5) return i;
  return -1;
}

void TPaintObject::PaintSel(bool on) {
  if (on) gripCentres_ = GripCentres();
  update();  // painted by paintEvent, with or without the selection
}

void TPaintObject::SetPicture(std::unique_ptr<LayoutPicture> picture) {
  picture_ = std::move(picture);
  // Dropping the cached image makes the next paint play the new picture even if the size is the
  // same.
  played_ = QImage();
  update();
}

void TPaintObject::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (picture_ && !size().isEmpty()) {
    // Played once per size into an image: turning pages and moving repaint from it.
    if (played_.size() != size()) {
      played_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
      played_.fill(Qt::transparent);
      QPainter ip(&played_);
      PlayPicture(ip, *picture_, QRectF(QPointF(0, 0), QSizeF(size())));
    }
    p.drawImage(0, 0, played_);
  }
  if (!selected_) return;
  gripCentres_ = GripCentres();
  InvertMode(p);
  p.setPen(QPen(Qt::white, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  for (const QPoint& c : gripCentres_) p.drawRect(QRect(c.x() - 5, c.y() - 5, kGripSize, kGripSize));
}

// The change is measured against the geometry at the start of the drag, which stays put until the
// release. With grip 3 and a right edge at 199, a pointer going from 95 to 115 gives 219. Edges
// may cross here; the callers deal with that.
QRect TPaintObject::SizedRect(int x, int y, int downX, int downY) const {
  const int dx = x - downX, dy = y - downY;
  int l = geometry().left(), t = geometry().top(), r = geometry().right(), b = geometry().bottom();
  switch (grip_) {
    case 0: l += dx; t += dy; break;
    case 1: t += dy; break;
    case 2: t += dy; r += dx; break;
    case 3: r += dx; break;
    case 4: r += dx; b += dy; break;
    case 5: b += dy; break;
    case 6: l += dx; b += dy; break;
    case 7: l += dx; break;
    default: break;
  }
  return QRect(QPoint(l, t), QPoint(r, b));
}

void TPaintObject::PaintSize(int x, int y, bool apply, int downX, int downY) {
  if (!sizing_ || grip_ < 0 || grip_ > 7) return;
  const QRect r = SizedRect(x, y, downX, downY);
  if (apply) {
    // QRect's right and bottom are inclusive, hence the + 1. Edges dragged past each other leave a
    // size of 1 pixel.
    setGeometry(r.left(), r.top(), std::max(1, r.right() - r.left() + 1), std::max(1, r.bottom() - r.top() + 1));
    return;
  }
  if (OutlineOverlay* o = OutlineOverlay::Of(parentWidget())) o->Toggle(r.normalized());
}

void TPaintObject::PaintMov(int left, int top) {
  if (!moving_) return;
  if (OutlineOverlay* o = OutlineOverlay::Of(parentWidget())) o->Toggle(QRect(left, top, width(), height()));
}

// Rebuilds the last outline from last_ and down_, so that the toggle finds it and takes it away.
void TPaintObject::RemoveOutline() {
  if (moving_) PaintMov(x() + last_.x() - down_.x(), y() + last_.y() - down_.y());
  if (sizing_) PaintSize(last_.x(), last_.y(), false, down_.x(), down_.y());
}

void TPaintObject::mousePressEvent(QMouseEvent* e) {
  QWidget::mousePressEvent(e);
  if (e->button() != Qt::LeftButton) return;
  const QPoint at = e->position().toPoint();
  // Noted for an unselected element too, since the release compares against it to tell a click
  // from a drag.
  down_ = at;
  if (!selected_) return;
  const int grip = SizeHitTest(at.x(), at.y());
  last_ = at;
  if (grip < 0) {
    moving_ = true;
    Q_EMIT OnMoving(this);
    PaintMov(x(), y());
  } else {
    sizing_ = true;
    grip_ = grip;
    Q_EMIT OnSizing(this);
    PaintSize(at.x(), at.y(), false, down_.x(), down_.y());
  }
}

void TPaintObject::mouseMoveEvent(QMouseEvent* e) {
  if (!(e->buttons() & Qt::LeftButton) || !selected_) return;
  const QPoint at = e->position().toPoint();
  if (moving_) {
    // Positions are relative to the element, which does not move during the drag: at x 40, pressed
    // at 10 and now at 25, the outline's left side is at 55.
    PaintMov(x() + last_.x() - down_.x(), y() + last_.y() - down_.y());
    PaintMov(x() + at.x() - down_.x(), y() + at.y() - down_.y());
    last_ = at;
  } else if (sizing_) {
    PaintSize(last_.x(), last_.y(), false, down_.x(), down_.y());
    PaintSize(at.x(), at.y(), false, down_.x(), down_.y());
    last_ = at;
  }
}

void TPaintObject::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  if (e->button() == Qt::RightButton) {
    // A right click during a drag cancels it and leaves the geometry alone. Both signals go out
    // after both flags are cleared, so the owner sees the drag as over.
    if (moving_ || sizing_) {
      RemoveOutline();
      moving_ = sizing_ = false;
      down_ = QPoint(-1, -1);
      grip_ = -1;
      Q_EMIT OnSizing(this);
      Q_EMIT OnMoving(this);
    } else if (selected_) {
      selected_ = false;
      Q_EMIT OnSelect(this);
    }
    update();
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  if (moving_) {
    RemoveOutline();
    // The new position is in place and the flag cleared before the signal, because the owner reads
    // geometry() in its handler.
    move(x() + at.x() - down_.x(), y() + at.y() - down_.y());
    moving_ = false;
    Q_EMIT OnMoving(this);
  } else if (sizing_) {
    RemoveOutline();
    // PaintSize does nothing unless sizing_ and grip_ are still set, so they are cleared after it.
    PaintSize(at.x(), at.y(), true, down_.x(), down_.y());
    sizing_ = false;
    grip_ = -1;
    Q_EMIT OnSizing(this);
  } else if (!selected_ && std::abs(at.x() - down_.x()) < 2 && std::abs(at.y() - down_.y()) < 2) {
    selected_ = true;
    Q_EMIT OnSelect(this);
    PaintSel(true);
  }
}

}  // namespace qv
