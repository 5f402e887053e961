#pragma once
// TGraphForm ("График"): the thin window across the top of the screen with
// the graph menu and the status line, and the owner of up to three track
// windows below it that share one view of the record. The main window fills
// it (channels, range, base time, title, depth reference) and shows it;
// what it starts that lives elsewhere (the table, the LAS export, the print
// layout, the depth dialogs) it reaches through the hooks below.
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/services.h"
#include "data/channel_series.h"
#include "graph/graph_requests.h"
#include "graph/graph_view.h"
#include "settings/settings.h"

class QAction;
class QActionGroup;
class QLabel;
class QStatusBar;
class QMenu;
class QTimer;

namespace qv {

class TGTrackForm;
class ProgressBarPanel;

class TGraphForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TGraphForm(CXQVLparams& params, QWidget* parent = nullptr);
  ~TGraphForm() override;

  void SetServices(const Services& services) { services_ = services; }
  // The progress bar at the end of the status line.
  ProgressBarPanel* progressPanel() const { return progress_; }

  // ---- filled by the main window before ShowGraph ----
  // The 32 displayable channels by position (null where none stands).
  void SetChannels(const std::array<TChanel*, kChannelCount>& channels);
  void SetFullRange(int64_t beginMs, int64_t endMs);
  void SetBaseTime(int64_t ticks);
  void SetTitle(const std::string& title);
  // Where the depth channels start before any shift; the shift becomes 0.
  void SetDepthReference(int64_t ms);
  // Caption, tracks assigned, created and placed below this window.
  void ShowGraph();
  // Tracks 3, 2, 1, then this window, to the front.
  void BringToFront();

  // ---- depth ----
  // Adds an item of each channel to every track's submenu and shows each in
  // the highest-numbered open track; they start at reference + shift.
  void InstallDepthChannels(const std::vector<TChanel*>& channels, int64_t reference);
  // Channels 13, 14 and 15 leave every track, lose their items and are forgotten.
  void RemoveDepthChannels();
  // The shift of the depth shift dialog (ms): 13, 14, 15 start at reference + shift.
  void SetDepthShift(int64_t ms);
  int64_t DepthShift() const { return depthShift_; }
  int64_t DepthReference() const { return depthReference_; }

  // Before the channels are replaced (a calculation while the graph is
  // shown): every pointer to them is dropped; the tracks draw on from their
  // own copies. Then the new channels come back into the tracks that held
  // them, keeping the view where the new record allows.
  void ReleaseChannels();
  void TakeChannels(const std::array<TChanel*, kChannelCount>& channels, int64_t fullBegin, int64_t fullEnd);

  // ---- state ----
  const GraphView& View() const { return view_; }
  GraphInterval Interval() const;
  int64_t BaseTicks() const { return baseTicks_; }
  const std::string& Title() const { return title_; }
  const std::array<TChanel*, kChannelCount>& Channels() const { return channels_; }
  TGTrackForm* Track(int n) const;
  int OpenTrackCount() const;
  // The screen's work area; tests give one of their own.
  void SetWorkArea(const QRect& area) { workArea_ = area; }
  WindowRect WorkArea() const;

  // ---- actions of the menu ----
  void Tile();
  void ToggleTrack(int n);
  void SetKind(bool vertical);
  void LookDialog(bool channelPage);
  void ExportLas();
  void Print();

  // ---- hooks ----
  // "Таблица...": the main window's table action.
  std::function<void()> makeTable;
  // "Экспорт в LAS..." after the depth note and the save dialog.
  std::function<void(const GraphLasRequest&)> exportLas;
  // "&Вывод на печать...": runs the print layout modally.
  std::function<void(const GraphPrintRequest&)> print;
  // "Генерация глубины...", "Сдвиг глубины...", "Растяжка глубины...".
  std::function<void()> generateDepth, shiftDepth, stretchDepth;
  // The view range changed (a zoom, the whole record, a scroll).
  std::function<void(const GraphInterval&)> viewChanged;
  // The graph window closed.
  std::function<void()> closed;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void BuildMenu();
  void BuildStatus();
  TGTrackForm* CreateTrack(int n, const WindowRect& rect, const std::vector<const TChanel*>& set);
  void AddChannelItem(int track, const TChanel& ch);
  void RemoveChannelItems(int track, int number);  // number -1: all
  void ChannelItemClicked(QAction* item);
  void OnTrackEvent(TGTrackForm& from, int code, int64_t t1, int64_t t2);
  int OnScroll(TGTrackForm& from, int mode, int64_t span, int64_t begin, int position);
  void OnTrackClosed(TGTrackForm& track);
  void ApplyView();
  void ShowViewRange();
  void ClearReadout();
  std::optional<int64_t> DepthStart() const;
  bool HasDepth() const;
  void UpdateDepthItems();
  // The box of an item whose window is not bound.
  void NotAvailable(const char* text);
  void PlaceAt(QWidget* w, const WindowRect& r);
  bool AnyTrack() const;

  CXQVLparams& params_;
  Services services_;
  std::array<TChanel*, kChannelCount> channels_{};
  GraphView view_;
  int64_t baseTicks_ = 0;
  std::string title_;
  int64_t depthReference_ = 0;
  int64_t depthShift_ = 0;
  bool hasDepthReference_ = false;
  std::array<QPointer<TGTrackForm>, 4> tracks_;  // [1..3]
  std::array<QMenu*, 4> trackMenus_{};
  std::array<std::vector<int>, 4> released_;  // channel numbers each track held
  bool channelsReleased_ = false;
  bool hiddenByMinimise_ = false;
  std::optional<QRect> workArea_;
  std::string lasFileName_;  // the LAS save dialog's last name

  QTimer* ResizeTimer_ = nullptr;
  QStatusBar* GraphSb_ = nullptr;
  ProgressBarPanel* progress_ = nullptr;  // beside the status line: the jobs' progress
  QLabel* ViewLbl_ = nullptr;
  QActionGroup* kindGroup_ = nullptr;
};

}  // namespace qv
