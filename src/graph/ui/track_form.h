#pragma once
// TGTrackForm, one track of the graph window ("Дорожка №1".."Дорожка №3"): a
// tool window that owns one plot of some of the channels over the time
// window that all tracks share. It draws the plot once into an image and
// puts the cursor line and the selection band on that image by inverting
// it, so moving the mouse never redraws the curves. Every mouse and scroll
// bar action goes to the graph window, which decides what all tracks show.
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "graph/track_plot.h"
#include "settings/settings.h"

class QMenu;
class QScrollBar;
class QTimer;

namespace qv {

class GraphSurface;

class TGTrackForm : public QWidget {
  Q_OBJECT
 public:
  // number 1..3; `menu` is the track's submenu in the graph window, `owner`
  // the graph window.
  TGTrackForm(int number, int64_t baseTicks, const CXQVLparams& params, QMenu* menu, QWidget* owner);
  ~TGTrackForm() override;

  int Number() const { return number_; }
  QMenu* Menu() const { return menu_; }
  QString MenuCaption() const;
  TrackPlot& Plot() { return plot_; }
  const TrackPlot& Plot() const { return plot_; }
  bool Vertical() const { return plot_.Vertical(); }
  bool Absolute() const { return plot_.Absolute(); }

  // The channels of the set go into the plot; the settings are applied when
  // asked; the channel items are marked and the track is redrawn.
  void PutChannels(const std::vector<const TChanel*>& channels, bool applySettings = true);
  // The graph look and the channel look of the settings; a change of graph
  // kind rebuilds the plot and turns the scroll bar.
  void ApplySettings();
  void ToggleChannel(const TChanel& ch, bool on);
  // The view, ms after the base time; the track redraws.
  void SetRange(int64_t beginMs, int64_t endMs);
  // Channels 13, 14, 15 start at `startMs` (nothing: where their series start).
  void ShiftDepthChannels(std::optional<int64_t> startMs);
  // Another track's cursor or band at these times (ms), or none.
  void MirrorCursor(int64_t ms);
  void MirrorBand(int64_t fromMs, int64_t toMs);
  void ClearMirror();
  // "name = value;  ..." at time ms.
  std::string ValueList(int64_t ms) const;
  // Check marks of the channel items: held and shown.
  void MarkChannelItems();
  // Forgets the channels (they are about to be replaced); draws on from its copies.
  void ForgetChannels() { plot_.ForgetChannels(); }

  QScrollBar* ScrollBar() const { return bar_; }
  // Shown along the right edge (vertical plot) or the bottom edge.
  void ShowScrollBar(bool on);
  void SetScrollPosition(int position);

  // Draws the plot at once instead of after the redraw timer.
  void RedrawNow();
  // How many times the curves were drawn.
  int RedrawCount() const { return redraws_; }
  // The plot rectangle of the last drawing, device pixels.
  QRect PlotRect() const;
  // Where the cursor line or the band now stands (-1: none).
  int ShownStart() const { return shownStart_; }
  int ShownEnd() const { return shownEnd_; }
  // The picture of the plot with cursor and band, as the window shows it.
  const QImage& Picture() const { return cache_; }

  // Notifications to the graph window (the times in the plot's own unit).
  std::function<void(TGTrackForm& track, int code, int64_t t1, int64_t t2)> onEvent;
  std::function<int(TGTrackForm& track, int mode, int64_t span, int64_t begin, int position)> onScroll;
  std::function<void(TGTrackForm& track)> onClosed;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void changeEvent(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void Redraw();
  void LayoutBar();
  QRect PlotArea() const;
  int Along(const QPoint& p) const { return Vertical() ? p.y() : p.x(); }
  bool InsidePlot(const QPoint& p) const;
  // Runs a drawing on the picture, then shows the changed part.
  void OnPicture(const std::function<void(GraphSurface&)>& draw, const QRect& changed = {});
  QRect LineRect(int pos) const;
  // The position of a time (ms) along the time axis, from the first slot that answers.
  bool PositionOf(int64_t ms, int& pos) const;
  void EraseCursor();
  void EraseBand();
  void Send(int code, int64_t t1, int64_t t2);
  void ScrollAction(int action);
  void ScrollLines(int lines);
  void RequestScroll(int mode, int64_t begin, int position);

  int number_;
  const CXQVLparams& params_;
  QMenu* menu_;
  TrackPlot plot_;
  QScrollBar* bar_ = nullptr;
  QTimer* redrawTimer_ = nullptr;
  QImage cache_;
  bool dirty_ = true;
  int redraws_ = 0;
  QRect plotRect_;  // device pixels; empty until drawn
  bool dragging_ = false;
  bool skipClick_ = false;
  QElapsedTimer sinceActivation_;
  int selStart_ = -1, selEnd_ = -1;
  int shownStart_ = -1, shownEnd_ = -1;
};

}  // namespace qv
