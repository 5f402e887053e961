/*
 * Holds one plot as a ready picture and lays the cursor line or selection band over it by
 * inversion. Setters for channels, settings and range only mark the picture dirty; the next paint
 * event rebuilds it through Redraw. What is inverted at the moment is kept in shownStart_ and
 * shownEnd_: both -1 for nothing, only the start for a cursor line, both for a band. Every erase
 * relies on that record, so it must change together with the picture. User actions leave through
 * the callbacks, and the track never moves its own range in response to them.
 */
#include "graph/ui/track_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <climits>

#include "common/filetime.h"
#include "common/ui/help_window.h"
#include "graph/ui/qt_graph_surface.h"

namespace qv {

namespace {

// resizeEvent restarts this delay, so the curves are redrawn half a second after the last size
// change.
constexpr int kRedrawDelayMs = 500;
constexpr int kTrackHelpTopic = 5;
// A press this soon after the window was activated is the click that
// activated it: it selects nothing.
constexpr int kActivationClickMs = 250;
// Far outside any plot: draws nothing, only erases.
constexpr int kNowhere = INT_MIN / 4;

// The lowest byte is red: 0x0000FF gives pure red and 0xFF0000 pure blue.
QColor ToQColor(int32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

}  // namespace

// The settings are kept by reference, so they must outlive the track; drawing reads them afresh
// each time.
TGTrackForm::TGTrackForm(int number, int64_t baseTicks, const CXQVLparams& params, QMenu* menu, QWidget* owner)
    : QWidget(owner, Qt::Tool),
      number_(number),
      params_(params),
      menu_(menu),
      plot_(params.GraphData.kind == GraphData::kVertical, baseTicks) {
  setObjectName(QString("GTrack%1").arg(number));
  setAttribute(Qt::WA_DeleteOnClose);
  // Qt no longer clears the background, so paintEvent has to cover every exposed pixel itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, move events come only while a button is held, and the cursor line could not
  // follow the pointer.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(100, 100);
  resize(435, 300);
  setWindowTitle(MenuCaption());

  bar_ = new QScrollBar(Qt::Horizontal, this);
  bar_->setObjectName("TrackSb");
  bar_->setRange(0, 10000);
  bar_->setValue(5000);
  bar_->setPageStep(0);
  bar_->setAutoFillBackground(true);  // the track paints only its picture
  bar_->setSingleStep(1);
  bar_->hide();
  bar_->installEventFilter(this);
  connect(bar_, &QAbstractSlider::actionTriggered, this, &TGTrackForm::ScrollAction);
  connect(bar_, &QAbstractSlider::sliderReleased, this,
          [this] { RequestScroll(1, 0, bar_->sliderPosition()); });

  redrawTimer_ = new QTimer(this);
  redrawTimer_->setObjectName("RedrawTmr");
  redrawTimer_->setSingleShot(true);
  redrawTimer_->setInterval(kRedrawDelayMs);
  // The timer only marks the picture; the drawing is left to paintEvent, so several requests end
  // in one redraw.
  connect(redrawTimer_, &QTimer::timeout, this, [this] {
    dirty_ = true;
    update();
  });
}

TGTrackForm::~TGTrackForm() = default;

QString TGTrackForm::MenuCaption() const {
  return menu_ ? menu_->title().remove('&') : QString::fromUtf8("Дорожка №%1").arg(number_);
}

// The orientation is read before the plot takes the channels, because applying settings may change
// the graph kind and the bar then has to move to the other edge.
void TGTrackForm::PutChannels(const std::vector<const TChanel*>& channels, bool applySettings) {
  const bool wasVertical = Vertical();
  plot_.PutChannels(channels, params_, applySettings);
  if (wasVertical != Vertical()) ShowScrollBar(bar_->isVisible());
  MarkChannelItems();
  dirty_ = true;
  update();
}

void TGTrackForm::ApplySettings() {
  const bool wasVertical = Vertical();
  plot_.ApplySettings(params_);
  if (wasVertical != Vertical() && bar_->isVisible()) {
    // Hiding first makes ShowScrollBar go through its show branch again, which also gives the bar
    // back the focus in an active window.
    bar_->hide();
    ShowScrollBar(true);
  }
  MarkChannelItems();
  dirty_ = true;
  update();
}

void TGTrackForm::ToggleChannel(const TChanel& ch, bool on) {
  plot_.ToggleChannel(ch, on, params_);
  MarkChannelItems();
  dirty_ = true;
  update();
}

void TGTrackForm::SetRange(int64_t beginMs, int64_t endMs) {
  plot_.SetRange(beginMs, endMs);
  dirty_ = true;
  update();
}

void TGTrackForm::ShiftDepthChannels(std::optional<int64_t> startMs) {
  if (plot_.SetDepthStart(startMs)) {
    dirty_ = true;
    update();
  }
}

std::string TGTrackForm::ValueList(int64_t ms) const { return plot_.ValueList(ms, params_); }

void TGTrackForm::MarkChannelItems() {
  if (!menu_) return;
  // Channel items are found by name: in a menu named M, the item MCh13 stands for channel 13. A
  // rest that is not a number leaves the item untouched.
  const QString prefix = menu_->objectName() + "Ch";
  for (QAction* a : menu_->actions()) {
    if (!a->objectName().startsWith(prefix)) continue;
    bool ok = false;
    const int n = a->objectName().mid(prefix.size()).toInt(&ok);
    if (ok) a->setChecked(plot_.Shows(n));
  }
}

// ---- scroll bar ----

void TGTrackForm::ShowScrollBar(bool on) {
  if (on) {
    // The orientation is set before LayoutBar, which chooses the edge by it.
    bar_->setOrientation(Vertical() ? Qt::Vertical : Qt::Horizontal);
    if (!bar_->isVisible()) {
      bar_->show();
      if (isActiveWindow()) bar_->setFocus();
    }
  } else {
    bar_->hide();
  }
  LayoutBar();
  dirty_ = true;
  update();
}

void TGTrackForm::SetScrollPosition(int position) {
  const QSignalBlocker quiet(bar_);
  bar_->setValue(position);
}

void TGTrackForm::LayoutBar() {
  // isHidden, unlike isVisible, is false for a shown bar whose window is not on screen yet, so the
  // layout is already right for the first drawing.
  if (bar_->isHidden()) return;
  const int t = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar_);
  if (bar_->orientation() == Qt::Vertical)
    bar_->setGeometry(width() - t, 0, t, height());
  else
    bar_->setGeometry(0, height() - t, width(), t);
}

// The bar takes its strip from the plot: a 435 x 300 window with a 16-pixel bar at the bottom
// leaves 435 x 284.
QRect TGTrackForm::PlotArea() const {
  QRect r = rect();
  if (!bar_->isHidden()) {
    if (bar_->orientation() == Qt::Vertical)
      r.setRight(r.right() - bar_->width());
    else
      r.setBottom(r.bottom() - bar_->height());
  }
  return r;
}

// An arrow step moves by a tenth of the view and a page by three quarters, so a quarter of the old
// view stays in sight: with a span of 600 these are 60 and 450. The two ends go out as mode 2 with
// -1 or 1 in place of a time.
void TGTrackForm::ScrollAction(int action) {
  const TGraphicU& g = plot_.Plot();
  const int64_t span = g.End() - g.Begin();
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: RequestScroll(0, g.Begin() + span / 10, 0); break;
    case QAbstractSlider::SliderSingleStepSub: RequestScroll(0, g.Begin() - span / 10, 0); break;
    case QAbstractSlider::SliderPageStepAdd: RequestScroll(0, g.Begin() + span * 3 / 4, 0); break;
    case QAbstractSlider::SliderPageStepSub: RequestScroll(0, g.Begin() - span * 3 / 4, 0); break;
    case QAbstractSlider::SliderToMinimum: RequestScroll(2, -1, 0); break;
    case QAbstractSlider::SliderToMaximum: RequestScroll(2, 1, 0); break;
    default: break;  // dragging the thumb sends nothing until it is let go
  }
}

void TGTrackForm::ScrollLines(int lines) {
  if (bar_->isHidden()) return;
  const TGraphicU& g = plot_.Plot();
  // The tenth is cut to a whole number before it is multiplied: a span of 605 and 3 lines move by
  // 180. Negative lines go back in time.
  RequestScroll(0, g.Begin() + (g.End() - g.Begin()) / 10 * lines, 0);
}

void TGTrackForm::RequestScroll(int mode, int64_t begin, int position) {
  if (!onScroll) return;
  const TGraphicU& g = plot_.Plot();
  const int64_t span = g.End() - g.Begin();
  if (mode == 0 && g.TimePerDivision() > 0) {
    // a fixed time scale scrolls by whole divisions
    const int64_t unit = g.TimePerDivision() * (Absolute() ? kFileTimeTicksPerMs : 1);
    begin = begin / unit * unit;
  }
  const int answer = onScroll(*this, mode, span, begin, position);
  // Qt raises actionTriggered before it takes over the new value, so the position set here decides
  // where the thumb ends up.
  bar_->setSliderPosition(answer);
}

// ---- drawing ----

void TGTrackForm::RedrawNow() {
  // A resize still waiting on the timer is covered by this drawing and must not cause a second
  // one.
  redrawTimer_->stop();
  Redraw();
  update();
}

// Rebuilds the picture from the plot and resets everything that described the old one: the plot
// rectangle, the dirty flag and the marks.
void TGTrackForm::Redraw() {
  const QRect area = PlotArea();
  const qreal dpr = devicePixelRatioF();
  // The picture is sized in physical pixels: 200 x 100 at a ratio of 1.5 gives 300 x 150. At least
  // one pixel is kept, because an empty QImage is null and could not be painted on.
  const QSize size = (area.size() * dpr).expandedTo(QSize(1, 1));
  // The picture is reused while the window keeps its size.
  if (cache_.size() != size || cache_.devicePixelRatio() != dpr) {
    cache_ = QImage(size, QImage::Format_RGB32);
    cache_.setDevicePixelRatio(dpr);
  }
  // A plot that draws fills its area itself.
  if (!plot_.Plot().Ready()) cache_.fill(ToQColor(params_.GraphData.backColor));
  {
    // The inner block ends this painter before the picture is used elsewhere; an image accepts one
    // painter at a time.
    QPainter p(&cache_);
    QtGraphSurface s(p, logicalDpiX(), logicalDpiY());
    // The area's far edges lie one pixel beyond the picture, so the plot's
    // background covers every pixel of the reused picture.
    plot_.Draw(s, GRect{0, 0, area.width(), area.height()}, params_);
    // Top and bottom may come in either order, so they are sorted. Without a plot rectangle the
    // empty one makes InsidePlot refuse every position.
    GRect pr;
    if (plot_.Plot().GetPlotRectDevice(s, pr))
      plotRect_ = QRect(QPoint(pr.left, std::min(pr.top, pr.bottom)), QPoint(pr.right, std::max(pr.top, pr.bottom)));
    else
      plotRect_ = QRect();
  }
  dirty_ = false;
  ++redraws_;
  // The fresh picture carries no marks. Keeping the old positions would make the next erase invert
  // clean pixels and so draw a line.
  shownStart_ = shownEnd_ = -1;

  // A fixed time scale ends the plot before the end of the range: every
  // track zooms to the window the scale allows.
  const TGraphicU& g = plot_.Plot();
  if (g.TimePerDivision() > 0 && g.Ready() && g.End() < plot_.ToPlotTime(plot_.RangeEnd())) {
    const int64_t b = g.Begin(), e = g.End();
    // Sent from the event loop, because Redraw may be running inside a paint event and the
    // receiver may ask for another drawing. The times are copied, and the call is dropped if the
    // track is destroyed first.
    QTimer::singleShot(0, this, [this, b, e] { Send(2, e, b); });
  }
}

void TGTrackForm::paintEvent(QPaintEvent* e) {
  if (dirty_ || cache_.isNull()) Redraw();
  QPainter p(this);
  // The target is in widget coordinates and the source in picture pixels: at a ratio of 2, a 30 x
  // 40 area at (10, 20) is read from (20, 40) with size 60 x 80.
  const QRect shown = e->rect() & QRect(QPoint(0, 0), cache_.deviceIndependentSize().toSize());
  const qreal dpr = cache_.devicePixelRatio();
  if (!shown.isEmpty())
    p.drawImage(shown, cache_, QRectF(shown.x() * dpr, shown.y() * dpr, shown.width() * dpr, shown.height() * dpr));
  // What the picture does not cover yet while the window grows.
  const QRegion rest = QRegion(e->rect()) - QRegion(shown);
  for (const QRect& r : rest) p.fillRect(r, ToQColor(params_.GraphData.backColor));
}

void TGTrackForm::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  LayoutBar();
  // The first size is drawn at once; later ones keep showing the old picture until the timer
  // fires.
  if (cache_.isNull())
    dirty_ = true;
  else
    redrawTimer_->start();
}

QRect TGTrackForm::PlotRect() const { return plotRect_; }

bool TGTrackForm::InsidePlot(const QPoint& p) const { return !plotRect_.isEmpty() && plotRect_.contains(p); }

QRect TGTrackForm::LineRect(int pos) const {
  // A position like kNowhere gives a null rectangle, which united() ignores. Others get one spare
  // pixel on each side: 50 covers 49 to 51.
  if (pos < -1000) return {};
  return Vertical() ? QRect(0, pos - 1, width(), 3) : QRect(pos - 1, 0, 3, height());
}

// The drawing runs before this returns, so callers may capture locals by reference. When it is
// skipped, their results keep the initial values, and an ok flag stays false.
void TGTrackForm::OnPicture(const std::function<void(GraphSurface&)>& draw, const QRect& changed) {
  if (cache_.isNull() || dirty_) return;  // the next drawing starts clean
  {
    QPainter p(&cache_);
    QtGraphSurface s(p, logicalDpiX(), logicalDpiY());
    draw(s);
  }
  if (changed.isNull())
    update();
  else
    update(changed);
}

// Only the time coordinate matters, so the value passed is a plain 0.0. The result is false when
// no slot can place the time, for example outside the view.
bool TGTrackForm::PositionOf(int64_t ms, int& pos) const {
  const TGraphicU& g = plot_.Plot();
  const int64_t t = plot_.ToPlotTime(ms);
  for (int slot = 0; slot < kPlotSlots; ++slot) {
    if (g.Series(slot) == nullptr) continue;
    int32_t x = 0, y = 0;
    if (g.SampleToPoint(slot, 0.0, t, x, y)) {
      pos = Vertical() ? y : x;
      return true;
    }
  }
  return false;
}

void TGTrackForm::EraseCursor() {
  // A band is left to EraseBand; drawing it as a line would add a mark instead of removing one.
  if (shownStart_ < 0 || shownEnd_ >= 0) return;
  const int old = shownStart_;
  OnPicture(
      [&](GraphSurface& s) {
        int64_t t = 0;
        plot_.Plot().DrawCursorLine(s, kNowhere, true, old, t);
      },
      LineRect(old));
  shownStart_ = -1;
}

void TGTrackForm::EraseBand() {
  if (shownStart_ < 0 || shownEnd_ < 0) return;
  const int a = shownStart_, b = shownEnd_;
  OnPicture([&](GraphSurface& s) {
    int64_t t1 = 0, t2 = 0;
    plot_.Plot().DrawSelectionBand(s, kNowhere, true, a, b, kNowhere, t1, t2);
  });
  shownStart_ = shownEnd_ = -1;
}

// A time that cannot be placed leaves the present mark as it is.
void TGTrackForm::MirrorCursor(int64_t ms) {
  int pos = 0;
  if (!PositionOf(ms, pos)) return;
  if (pos == shownStart_ && shownEnd_ < 0) return;
  EraseBand();
  // Read after EraseBand, which sets it to -1; otherwise the start of a removed band would be
  // erased as if it were a cursor line.
  const int old = shownStart_;
  OnPicture(
      [&](GraphSurface& s) {
        int64_t t = 0;
        plot_.Plot().DrawCursorLine(s, pos, old >= 0, old, t);
      },
      LineRect(old).united(LineRect(pos)));
  shownStart_ = pos;
  shownEnd_ = -1;
}

void TGTrackForm::MirrorBand(int64_t fromMs, int64_t toMs) {
  int a = 0, b = 0;
  if (!PositionOf(fromMs, a) || !PositionOf(toMs, b)) return;
  if (a == shownStart_ && b == shownEnd_) return;
  EraseCursor();
  // EraseCursor has removed any line by now, so an end of 0 or more means a band is on the
  // picture.
  const int oldA = shownStart_, oldB = shownEnd_;
  OnPicture([&](GraphSurface& s) {
    int64_t t1 = 0, t2 = 0;
    plot_.Plot().DrawSelectionBand(s, a, oldB >= 0, oldA, oldB, b, t1, t2);
  });
  shownStart_ = a;
  shownEnd_ = b;
}

void TGTrackForm::ClearMirror() {
  // The band goes; a mirrored cursor line stays until the next cursor move.
  if (shownEnd_ >= 0) EraseBand();
  // With the drag ended, the later release of the left button sends nothing.
  dragging_ = false;
}

// Code 1 reports a band being dragged, 2 a finished range, 3 a right click outside a drag, 4 the
// cursor line, and 0 that the mark is gone. Codes 1 and 2 carry the end time first.
void TGTrackForm::Send(int code, int64_t t1, int64_t t2) {
  if (onEvent) onEvent(*this, code, t1, t2);
}

// ---- mouse and keys ----

void TGTrackForm::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  if (skipClick_ || (sinceActivation_.isValid() &&
                     sinceActivation_.elapsed() < kActivationClickMs)) {
    skipClick_ = false;
    // Only one press is swallowed; a quick second one already selects.
    sinceActivation_.invalidate();
    return;
  }
  int p = Along(e->position().toPoint());
  if (!plotRect_.isEmpty())  // a press beside the plot starts at its edge
    p = Vertical() ? std::clamp(p, plotRect_.top(), plotRect_.bottom())
                   : std::clamp(p, plotRect_.left(), plotRect_.right());
  EraseCursor();
  EraseBand();
  selStart_ = p;
  // The band starts one pixel long, so it has two distinct ends. A release at the starting
  // position sets both equal and counts as a plain click.
  selEnd_ = p + 1;
  dragging_ = true;
  OnPicture([&](GraphSurface& s) {
    int64_t t1 = 0, t2 = 0;
    plot_.Plot().DrawSelectionBand(s, selStart_, false, 0, 0, selEnd_, t1, t2);
  });
  shownStart_ = selStart_;
  shownEnd_ = selEnd_;
}

void TGTrackForm::mouseMoveEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  const int p = Along(pt);
  if (dragging_ && (e->buttons() & Qt::LeftButton)) {
    if (!InsidePlot(pt)) return;  // the band stays at the last position inside
    selEnd_ = p;
    int64_t ts = 0, te = 0;
    bool ok = false;
    const int oldA = shownStart_, oldB = shownEnd_;
    OnPicture([&](GraphSurface& s) {
      ok = plot_.Plot().DrawSelectionBand(s, selStart_, true, oldA, oldB, selEnd_, ts, te);
    });
    // The record is updated before Send, because the receiver may call back into the track and
    // redraw or mark it.
    shownStart_ = selStart_;
    shownEnd_ = selEnd_;
    if (ok) Send(1, te, ts);
    return;
  }
  if (e->buttons() != Qt::NoButton) return;
  if (InsidePlot(pt)) {
    if (p == shownStart_ && shownEnd_ < 0) return;
    EraseBand();
    const int old = shownStart_;
    int64_t t = 0;
    bool ok = false;
    OnPicture([&](GraphSurface& s) { ok = plot_.Plot().DrawCursorLine(s, p, old >= 0, old, t); },
              LineRect(old).united(LineRect(p)));
    shownStart_ = p;
    shownEnd_ = -1;
    if (ok) Send(4, t, t);
  } else if (shownStart_ >= 0 && shownEnd_ < 0) {
    // Leaving the plot takes the line away and tells the receiver, so nothing keeps showing an old
    // time.
    EraseCursor();
    Send(0, 0, 0);
  }
}

void TGTrackForm::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::RightButton) {
    // The right button cancels a running drag; only without one does it count as a click of its
    // own.
    if (dragging_) {
      dragging_ = false;
      EraseBand();
      Send(0, 0, 0);
    } else {
      Send(3, 0, 0);
    }
    return;
  }
  if (e->button() != Qt::LeftButton || !dragging_) return;
  dragging_ = false;
  selEnd_ = Along(e->position().toPoint());
  if (selEnd_ == selStart_) {
    EraseBand();
    Send(0, 0, 0);
    return;
  }
  // In order, and no further than the last band drawn inside the plot.
  int a = std::min(selStart_, selEnd_), b = std::max(selStart_, selEnd_);
  // Started at 100, last drawn inside at 300 and released at 450, the range is cut to 100..300.
  // Ends that meet after the cut give code 0 instead of a range.
  a = std::max(a, std::min(shownStart_, shownEnd_));
  b = std::min(b, std::max(shownStart_, shownEnd_));
  int64_t ts = 0, te = 0;
  bool ok = false;
  const int oldA = shownStart_, oldB = shownEnd_;
  OnPicture([&](GraphSurface& s) { ok = plot_.Plot().DrawSelectionBand(s, a, true, oldA, oldB, b, ts, te); });
  shownStart_ = a;
  shownEnd_ = b;
  if (ok && a < b)
    Send(2, te, ts);
  else
    Send(0, 0, 0);
  if (!dirty_) EraseBand();  // no zoom followed: the band goes
}

void TGTrackForm::wheelEvent(QWheelEvent* e) {
  // One wheel notch is 120 units. Turning away from the user is positive and scrolls back in time.
  const int steps = e->angleDelta().y() / 120;
  if (steps != 0) ScrollLines(-steps);
  e->accept();
}

void TGTrackForm::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_F1) {
    ShowHelp(this, kTrackHelpTopic);
    return;
  }
  // The keys of the scroll bar work anywhere in the track.
  switch (e->key()) {
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
    case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_Home: case Qt::Key_End:
      if (!bar_->isHidden()) {
        QApplication::sendEvent(bar_, e);
        return;
      }
      break;
    default:
      break;
  }
  QWidget::keyPressEvent(e);
}

bool TGTrackForm::eventFilter(QObject* watched, QEvent* e) {
  // The wheel over the bar takes the same path as over the plot, so both scroll by the same step.
  if (watched == bar_ && e->type() == QEvent::Wheel) {
    wheelEvent(static_cast<QWheelEvent*>(e));
    return true;
  }
  return QWidget::eventFilter(watched, e);
}

void TGTrackForm::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::ActivationChange && isActiveWindow()) {
    // Starts the clock that mousePressEvent reads; during a drag it is left alone.
    if (!dragging_) sinceActivation_.start();
    if (!bar_->isHidden()) bar_->setFocus();
    update();
  }
}

void TGTrackForm::closeEvent(QCloseEvent* e) {
  dragging_ = false;
  if (menu_) {
    // actions() returns a copy of the list, so removing items inside the loop is allowed. They are
    // deleted later because one of them may be the very action that is closing the track.
    for (QAction* a : menu_->actions())
      if (a->objectName().contains("Track")) {
        menu_->removeAction(a);
        a->deleteLater();
      }
    if (QAction* on = menu_->findChild<QAction*>(QString("T%1OnMi").arg(number_))) on->setChecked(false);
  }
  // The last call while the track is whole: WA_DeleteOnClose destroys it after the accepted close,
  // so pointers to it must be dropped here.
  if (onClosed) onClosed(*this);
  e->accept();
}

}  // namespace qv
