/*
 * Runs the graph's main window, a menu strip with a view range line and a status bar, together
 * with up to three track windows that draw the channels. The channels, full range, base time and
 * title must be set before ShowGraph, which assigns channels to tracks and opens the windows.
 * Tracks report the cursor, selections and scrolling back through callbacks; these change the one
 * shared view, which is then pushed to each open track. The tag of each channel holds the mask of
 * tracks showing it and has to stay in step with the track windows. Channel objects are only
 * pointed to, so ReleaseChannels and TakeChannels bracket a replacement of the channel data.
 */
#include "graph/ui/graph_form.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>

#include "common/filetime.h"
#include "common/text.h"
#include "common/ui/help_window.h"
#include "export/las_export_choices.h"
#include "common/ui/progress_bar_panel.h"
#include "common/ui/qt_services.h"
#include "graph/track_assignment.h"
#include "graph/ui/gr_prop_dlg.h"
#include "graph/ui/track_form.h"
#include "settings/file_names.h"

namespace qv {

namespace {

constexpr int kResizeDelayMs = 333;
constexpr int kGraphHelpTopic = 2;
QString Q(const char* s) { return QString::fromUtf8(s); }

// Channel texts go into menu captions as they are: "&" is no mnemonic there.
QString ItemCaption(const std::string& text) { return ToQt(text).replace('&', "&&"); }

// Bits 1..3 of the track mask: an open track shows the channel.
bool ShownInATrack(const TChanel& ch) { return (static_cast<uint32_t>(ch.tag) & 0xEu) != 0; }

// A channel may be in several tracks at once: in tracks 1 and 3 its mask has bits 2 and 8,
// together 10. The tag is an int, so the mask is changed in an unsigned copy and written back.
void SetInTrack(TChanel& ch, int n, bool on) {
  uint32_t mask = static_cast<uint32_t>(ch.tag);
  SetDisplayMaskBit(mask, n, on);
  ch.tag = static_cast<int>(mask);
}

}  // namespace

TGraphForm::TGraphForm(CXQVLparams& params, QWidget* parent) : QMainWindow(parent), params_(params) {
  setObjectName("GraphForm");
  setWindowTitle(Q("График"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  BuildMenu();
  BuildStatus();
  // Resize and state change events restart this single-shot timer, so its handler runs once, 333
  // ms after the last event of a burst, when the window state has settled.
  ResizeTimer_ = new QTimer(this);
  ResizeTimer_->setObjectName("ResizeTimer");
  ResizeTimer_->setSingleShot(true);
  ResizeTimer_->setInterval(kResizeDelayMs);
  connect(ResizeTimer_, &QTimer::timeout, this, [this] {
    // Minimising the graph window hides the tracks; restoring shows them again.
    if (isMinimized()) {
      for (int n = 1; n <= 3; ++n)
        if (tracks_[n] && tracks_[n]->isVisible()) {
          tracks_[n]->hide();
          hiddenByMinimise_ = true;
        }
    } else if (hiddenByMinimise_) {
      // The flag is set only when minimising really hid a track. Without it an ordinary resize,
      // which starts the same timer, would also call show on the tracks.
      hiddenByMinimise_ = false;
      for (int n = 1; n <= 3; ++n)
        if (tracks_[n]) tracks_[n]->show();
    }
  });
  // Client area 317 × 65 below the menu.
  resize(317, 65 + menuBar()->sizeHint().height());
}

// Tracks are deleted here, while the members that their callbacks use still exist. Deleting an
// empty slot does nothing.
TGraphForm::~TGraphForm() {
  for (int n = 1; n <= 3; ++n) delete tracks_[n].data();
}

// The object names given here are lookup keys: ShowGraph, CreateTrack, SetKind, ToggleTrack and
// others find actions by them and use the result without a null test. A name changed here must be
// changed there too.
void TGraphForm::BuildMenu() {
  auto add = [this](QMenu* m, const char* name, const char* caption, const char* key = "") {
    auto* a = new QAction(Q(caption), m);
    a->setObjectName(name);
    if (*key) a->setShortcut(QKeySequence(QString::fromLatin1(key)));
    m->addAction(a);
    return a;
  };
  auto menu = [this](const char* name, const char* caption) {
    QMenu* m = menuBar()->addMenu(Q(caption));
    m->setObjectName(name);
    m->menuAction()->setObjectName(QString(name) + "Action");
    return m;
  };
  menuBar()->setObjectName("GrMenu");

  QMenu* file = menu("FileMi", "&Файл");
  QAction* n9 = add(file, "N9", "&Сохранить в файл...");
  n9->setVisible(false);
  n9->setEnabled(false);
  add(file, "SaveChMi", "Сохранить по &каналам...")->setVisible(false);
  // The hook is tested at the click and not here, so the owner may install it after the window is
  // built. The depth items below work the same way.
  connect(add(file, "MakeTblMi", "Таблица...", "Ctrl+T"), &QAction::triggered, this, [this] {
    if (makeTable) makeTable();
  });
  connect(add(file, "ExportLasMi", "Экспорт в LAS...", "Ctrl+L"), &QAction::triggered, this, &TGraphForm::ExportLas);
  connect(add(file, "DoPrintMi", "&Вывод на печать...", "Ctrl+P"), &QAction::triggered, this, &TGraphForm::Print);
  file->addSeparator();
  connect(add(file, "N2", "&Закрыть"), &QAction::triggered, this, &QWidget::close);

  QMenu* graph = menu("N8", "&График");
  kindGroup_ = new QActionGroup(this);
  QAction* vert = add(graph, "VertMi", "&Вертикальный");
  QAction* hor = add(graph, "HorMi", "&Горизонтальный");
  // An action group is exclusive by default: checking one kind unchecks the other, which is why
  // callers only ever check the one they want.
  for (QAction* a : {vert, hor}) {
    a->setCheckable(true);
    kindGroup_->addAction(a);
  }
  // Connected to triggered, which a call of setChecked does not emit. SetKind and ShowGraph can
  // therefore set the check mark without starting SetKind again.
  connect(vert, &QAction::triggered, this, [this] { SetKind(true); });
  connect(hor, &QAction::triggered, this, [this] { SetKind(false); });
  graph->addSeparator();
  connect(add(graph, "PropertMi", "Свойства каналов..."), &QAction::triggered, this, [this] { LookDialog(true); });
  connect(add(graph, "NastrMi", "Настройки.."), &QAction::triggered, this, [this] { LookDialog(false); });
  graph->addSeparator();
  connect(add(graph, "GenDepMi", "Генерация глубины..."), &QAction::triggered, this, [this] {
    if (generateDepth) generateDepth();
  });
  connect(add(graph, "DepthOnGraMi", "Сдвиг глубины..."), &QAction::triggered, this, [this] {
    if (shiftDepth) shiftDepth();
  });
  connect(add(graph, "DepthStrechMi", "Растяжка глубины..."), &QAction::triggered, this, [this] {
    if (stretchDepth) stretchDepth();
  });

  QMenu* tracks = menu("TracksMi", "&Дорожки");
  for (int n = 1; n <= 3; ++n) {
    QMenu* t = tracks->addMenu(Q("Дорожка №%1").arg(n));
    t->setObjectName(QString("Track%1Mi").arg(n));
    t->menuAction()->setObjectName(QString("Track%1MiAction").arg(n));
    // Ctrl and the digit bring the track to the front.
    auto* key = new QAction(t->title(), this);
    key->setObjectName(QString("Track%1Key").arg(n));
    key->setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_0 + n)));
    // The action belongs to the window itself and not to a menu, so it has to be added here for
    // its shortcut to work. CreateTrack adds the same action to the track windows, so the keys
    // also work while a track is active.
    addAction(key);
    connect(key, &QAction::triggered, this, [this, n] {
      if (tracks_[n]) {
        tracks_[n]->raise();
        tracks_[n]->activateWindow();
      }
    });
    QAction* on = add(t, "", "&Включена");
    on->setObjectName(QString("T%1OnMi").arg(n));
    on->setCheckable(true);
    connect(on, &QAction::triggered, this, [this, n] { ToggleTrack(n); });
    t->addSeparator();
    // Tracks are numbered from 1 here as in tracks_ and released_, so slot 0 stays unused.
    trackMenus_[static_cast<size_t>(n)] = t;
  }
  tracks->addSeparator();
  connect(add(tracks, "TileMi", "&Упорядочить"), &QAction::triggered, this, &TGraphForm::Tile);

  QMenu* help = menu("N4", "Помощь");
  connect(add(help, "HelpMi", "Содержание"), &QAction::triggered, this, [this] { ShowHelp(this, 0); });
  connect(add(help, "GraphHelpMi", "График", "F1"), &QAction::triggered, this,
          [this] { ShowHelp(this, kGraphHelpTopic); });
}

void TGraphForm::BuildStatus() {
  GraphSb_ = statusBar();
  GraphSb_->setObjectName("GraphSb");
  GraphSb_->setSizeGripEnabled(false);
  progress_ = new ProgressBarPanel(GraphSb_);
  GraphSb_->addPermanentWidget(progress_);
  // The view range in the client area between the menu and the status line.
  ViewLbl_ = new QLabel(this);
  ViewLbl_->setObjectName("ViewLbl");
  ViewLbl_->setContentsMargins(6, 0, 6, 0);
  setCentralWidget(ViewLbl_);
}

// ---- filling and showing ----

void TGraphForm::SetChannels(const std::array<TChanel*, kChannelCount>& channels) { channels_ = channels; }
void TGraphForm::SetFullRange(int64_t beginMs, int64_t endMs) { view_.Reset(beginMs, endMs); }
void TGraphForm::SetBaseTime(int64_t ticks) { baseTicks_ = ticks; }
void TGraphForm::SetTitle(const std::string& title) { title_ = title; }

// A new reference drops the shift made against the earlier one; SetDepthShift applies a new shift
// afterwards.
void TGraphForm::SetDepthReference(int64_t ms) {
  depthReference_ = ms;
  depthShift_ = 0;
  hasDepthReference_ = true;
}

// A work area set beforehand wins over the screen. Without one the screen's area free of task bars
// is used, and 1024 × 768 if no screen is found.
WindowRect TGraphForm::WorkArea() const {
  QRect r;
  if (workArea_) {
    r = *workArea_;
  } else {
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    r = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
  }
  return {r.left(), r.top(), r.width(), r.height()};
}

void TGraphForm::PlaceAt(QWidget* w, const WindowRect& r) {
  // The rectangle is the window's outer one; the frame, once known, is
  // taken off for the client area.
  const QRect frame = w->frameGeometry(), geo = w->geometry();
  // The margins are the distances between the outer and the client rectangle. With 8 left, right
  // and below and 31 above, an outer 800 × 300 gives a client area of 784 × 261, moved by 8 and
  // 31. The lower bound of 1 keeps the size positive when the rectangle is smaller than the frame.
  const int l = geo.left() - frame.left(), t = geo.top() - frame.top();
  const int rr = frame.right() - geo.right(), b = frame.bottom() - geo.bottom();
  w->setGeometry(r.left + l, r.top + t, std::max(1, r.width - l - rr), std::max(1, r.height - t - b));
}

// Opens the graph from the values given by the setters. The view always starts as the whole
// record, and the kind of graph comes from the saved settings.
void TGraphForm::ShowGraph() {
  setWindowTitle(ToQt(title_ + " - " + "График"));
  std::array<const TChanel*, kChannelCount> held{};
  for (int pos = 0; pos < kChannelCount; ++pos) held[static_cast<size_t>(pos)] = channels_[static_cast<size_t>(pos)];
  const std::array<int, kChannelCount> assigned = AssignTracks(held, params_.PropChan);
  // A graph without channels still shows one (empty) track.
  const int n = std::max(1, HighestTrack(assigned));
  view_.ShowWholeRecord();
  const bool vertical = params_.GraphData.kind == GraphData::kVertical;
  findChild<QAction*>(vertical ? "VertMi" : "HorMi")->setChecked(true);
  UpdateDepthItems();
  ClearReadout();

  const WindowRect wa = WorkArea();
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  // The minimum width follows the full screen width, not the work area, which serves only when
  // there is no screen.
  setMinimumWidth(GraphMinimumWidth(s ? s->geometry().width() : wa.width));
  setMinimumHeight(menuBar()->sizeHint().height() + GraphSb_->sizeHint().height());
  // The window is shown before it is placed, because PlaceAt and the frame heights read below need
  // the frame that the window system adds on showing.
  show();
  // The graph window across the work area's top.
  PlaceAt(this, {wa.left, wa.top, wa.width, frameGeometry().height()});
  const std::vector<WindowRect> rects =
      PlaceTracks(vertical, wa, frameGeometry().width(), frameGeometry().height(), n);
  // Windows 1 to n are all opened, so if only tracks 1 and 3 have channels, track 2 opens empty
  // between them. Track t takes rectangle t - 1.
  for (int t = 1; t <= n; ++t) {
    std::vector<const TChanel*> set;
    for (int pos = 0; pos < kChannelCount; ++pos)
      if (assigned[static_cast<size_t>(pos)] == t) set.push_back(channels_[static_cast<size_t>(pos)]);
    CreateTrack(t, rects[static_cast<size_t>(t - 1)], set);
  }
  ShowViewRange();
  raise();
  activateWindow();
}

// Opens track n with the channels of set already drawn and returns null if that track is open. The
// order matters: menu items and mask bits are made first, the window is shown before it is placed,
// and the items are marked once the channels are in the plot.
TGTrackForm* TGraphForm::CreateTrack(int n, const WindowRect& rect, const std::vector<const TChanel*>& set) {
  if (tracks_[static_cast<size_t>(n)]) return nullptr;
  QMenu* menu = trackMenus_[static_cast<size_t>(n)];
  auto* t = new TGTrackForm(n, baseTicks_, params_, menu, this);
  t->onEvent = [this](TGTrackForm& from, int code, int64_t t1, int64_t t2) { OnTrackEvent(from, code, t1, t2); };
  t->onScroll = [this](TGTrackForm& from, int mode, int64_t span, int64_t begin, int position) {
    return OnScroll(from, mode, span, begin, position);
  };
  t->onClosed = [this](TGTrackForm& closedTrack) { OnTrackClosed(closedTrack); };
  // A window shortcut answers only in a window that has the action, so the table, export, print
  // and track keys are shared with the track window.
  t->addActions({findChild<QAction*>("MakeTblMi"), findChild<QAction*>("ExportLasMi"),
                 findChild<QAction*>("DoPrintMi")});
  for (int k = 1; k <= 3; ++k) t->addAction(findChild<QAction*>(QString("Track%1Key").arg(k)));
  tracks_[static_cast<size_t>(n)] = t;

  for (TChanel* ch : channels_) {
    if (ch == nullptr || ch->number < 0) continue;
    AddChannelItem(n, *ch);
    // The bit is written for channels outside set as well, which clears one left from an earlier
    // window with this number.
    SetInTrack(*ch, n, std::find(set.begin(), set.end(), ch) != set.end());
  }
  t->show();
  PlaceAt(t, rect);
  t->PutChannels(set);
  t->ShiftDepthChannels(DepthStart());
  t->SetRange(view_.ViewBegin(), view_.ViewEnd());
  if (view_.Zoomed()) {
    t->ShowScrollBar(true);
    t->SetScrollPosition(view_.BarPosition());
  }
  // The track may have been opened by ShowGraph and not by its menu item, so the check mark is set
  // here for both ways.
  menu->findChild<QAction*>(QString("T%1OnMi").arg(n))->setChecked(true);
  t->MarkChannelItems();
  return t;
}

// The object name identifies the item: channel 14 in track 2 is "Track2MiCh14". A second call for
// the same pair finds that name and adds nothing, so callers need not check first.
void TGraphForm::AddChannelItem(int track, const TChanel& ch) {
  QMenu* menu = trackMenus_[static_cast<size_t>(track)];
  const QString name = QString("%1Ch%2").arg(menu->objectName()).arg(ch.number);
  if (menu->findChild<QAction*>(name, Qt::FindDirectChildrenOnly)) return;
  auto* item = new QAction(ItemCaption(ch.text), menu);
  item->setObjectName(name);
  item->setCheckable(true);
  // The caption has its ampersands doubled, so the plain text is kept apart for ChannelItemClicked
  // to compare with the channels.
  item->setProperty("channelText", ToQt(ch.text));
  connect(item, &QAction::triggered, this, [this, item] { ChannelItemClicked(item); });
  menu->addAction(item);
}

// A negative number removes the items of all channels; otherwise the whole name must match, so
// removing channel 1 leaves channel 14. The action list is a copy, which allows removal inside the
// loop.
void TGraphForm::RemoveChannelItems(int track, int number) {
  QMenu* menu = trackMenus_[static_cast<size_t>(track)];
  const QString prefix = menu->objectName() + "Ch";
  for (QAction* a : menu->actions()) {
    if (!a->objectName().startsWith(prefix)) continue;
    if (number >= 0 && a->objectName() != prefix + QString::number(number)) continue;
    menu->removeAction(a);
    // deleteLater keeps the object alive until the event loop runs. With its name still set,
    // AddChannelItem would find the dying item and not add the new one.
    a->setObjectName(QString());
    a->deleteLater();
  }
}

// Goes from 3 down to 1 so that track 1 ends above the other tracks, and the graph window is
// raised last.
void TGraphForm::BringToFront() {
  for (int n = 3; n >= 1; --n)
    if (tracks_[static_cast<size_t>(n)]) {
      tracks_[static_cast<size_t>(n)]->show();
      tracks_[static_cast<size_t>(n)]->raise();
    }
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

TGTrackForm* TGraphForm::Track(int n) const {
  if (n < 1 || n > 3) return nullptr;
  return tracks_[static_cast<size_t>(n)].data();
}

int TGraphForm::OpenTrackCount() const {
  int k = 0;
  for (int n = 1; n <= 3; ++n)
    if (tracks_[static_cast<size_t>(n)]) ++k;
  return k;
}

bool TGraphForm::AnyTrack() const { return OpenTrackCount() > 0; }

GraphInterval TGraphForm::Interval() const {
  GraphInterval i;
  i.absoluteTime = params_.GraphData.timeFormat == GraphData::kDayAndTime;
  i.baseTicks = baseTicks_;
  i.begin = view_.ViewBegin();
  i.end = view_.ViewEnd();
  return i;
}

// ---- channels in tracks ----

void TGraphForm::ChannelItemClicked(QAction* item) {
  // The item does not know its track number; the track is the open one whose menu is the item's
  // parent. Zero means that no open track owns the menu.
  int n = 0;
  for (int k = 1; k <= 3; ++k)
    if (tracks_[static_cast<size_t>(k)] && tracks_[static_cast<size_t>(k)]->Menu() == item->parent()) n = k;
  if (n == 0) {
    // Qt has already flipped the check mark by the time of the click, so it is flipped back when
    // there is no track to change.
    item->setChecked(!item->isChecked());
    if (services_.notifier) services_.notifier->Beep(BeepKind::Exclamation);
    return;
  }
  const bool on = item->isChecked();
  const std::string text = FromQt(item->property("channelText").toString());
  for (TChanel* ch : channels_) {
    if (ch == nullptr || ch->text != text) continue;
    SetInTrack(*ch, n, on);
    tracks_[static_cast<size_t>(n)]->ToggleChannel(*ch, on);
    return;
  }
}

// Puts depth channels into the array at the index equal to their number and shows them in the
// highest open track only. With tracks 1 and 2 open both menus get the items, but only bit 2 is
// set. Without tracks the channels are just stored.
void TGraphForm::InstallDepthChannels(const std::vector<TChanel*>& channels, int64_t reference) {
  SetDepthReference(reference);
  int highest = 0;
  for (int n = 1; n <= 3; ++n)
    if (tracks_[static_cast<size_t>(n)]) highest = n;
  for (TChanel* ch : channels) {
    // The number serves as an array index below, so values outside the array are skipped.
    if (ch == nullptr || ch->number < 0 || ch->number >= kChannelCount) continue;
    channels_[static_cast<size_t>(ch->number)] = ch;
    ch->tag = 0;
    for (int n = 1; n <= 3; ++n) {
      if (!tracks_[static_cast<size_t>(n)]) continue;
      AddChannelItem(n, *ch);
      SetInTrack(*ch, n, n == highest);
    }
    if (highest > 0) tracks_[static_cast<size_t>(highest)]->ToggleChannel(*ch, true);
  }
  // Done after the channels are in their track, so that the start value reaches the new ones too.
  for (int n = 1; n <= 3; ++n)
    if (tracks_[static_cast<size_t>(n)]) tracks_[static_cast<size_t>(n)]->ShiftDepthChannels(DepthStart());
  UpdateDepthItems();
}

void TGraphForm::RemoveDepthChannels() {
  for (int pos = 0; pos < kChannelCount; ++pos) {
    TChanel* ch = channels_[static_cast<size_t>(pos)];
    if (ch == nullptr || !IsDepthChannel(ch->number)) continue;
    for (int n = 1; n <= 3; ++n) {
      if (!tracks_[static_cast<size_t>(n)]) continue;
      // The track lets go of the channel and its menu item before the pointer is dropped from the
      // array, so no plot still holds a channel the form has forgotten.
      tracks_[static_cast<size_t>(n)]->ToggleChannel(*ch, false);
      RemoveChannelItems(n, ch->number);
    }
    ch->tag = 0;
    channels_[static_cast<size_t>(pos)] = nullptr;
  }
  UpdateDepthItems();
}

void TGraphForm::SetDepthShift(int64_t ms) {
  depthShift_ = ms;
  hasDepthReference_ = true;
  for (int n = 1; n <= 3; ++n)
    if (tracks_[static_cast<size_t>(n)]) tracks_[static_cast<size_t>(n)]->ShiftDepthChannels(DepthStart());
}

// A reference of 60000 ms with a shift of -1500 ms gives 58500. It is empty until a reference or a
// shift is set, and again after the window closes.
std::optional<int64_t> TGraphForm::DepthStart() const {
  if (!hasDepthReference_) return std::nullopt;
  return depthReference_ + depthShift_;
}

bool TGraphForm::HasDepth() const {
  for (const TChanel* ch : channels_)
    if (ch && ch->number == 14) return true;
  return false;
}

void TGraphForm::UpdateDepthItems() { findChild<QAction*>("DepthOnGraMi")->setEnabled(HasDepth()); }

void TGraphForm::NotAvailable(const char* text) {
  if (services_.notifier) services_.notifier->Show("Информация", text, MsgIcon::Information);
}

// Call this before the channel objects go away. It notes the numbers of the channels in each
// track, since the pointers cannot be used afterwards, then empties the tracks, menus and array. A
// second call must do nothing, as it would replace the noted numbers with empty lists. A hidden
// window is left alone, and TakeChannels then does nothing either.
void TGraphForm::ReleaseChannels() {
  if (channelsReleased_ || !isVisible()) return;
  channelsReleased_ = true;
  for (int n = 1; n <= 3; ++n) {
    released_[static_cast<size_t>(n)].clear();
    if (!tracks_[static_cast<size_t>(n)]) continue;
    for (const TChanel* ch : tracks_[static_cast<size_t>(n)]->Plot().Held())
      released_[static_cast<size_t>(n)].push_back(ch->number);
    tracks_[static_cast<size_t>(n)]->ForgetChannels();
    RemoveChannelItems(n, -1);
  }
  channels_.fill(nullptr);
}

// Gives the open tracks the new channels with the numbers noted by ReleaseChannels; numbers no
// longer present are dropped.
void TGraphForm::TakeChannels(const std::array<TChanel*, kChannelCount>& channels, int64_t fullBegin,
                              int64_t fullEnd) {
  if (!channelsReleased_) return;
  channelsReleased_ = false;
  channels_ = channels;
  const int64_t b = view_.ViewBegin(), e = view_.ViewEnd();
  view_.Reset(fullBegin, fullEnd);
  // The old view is kept as far as the new record reaches: 10000 to 50000 ms in a record of 0 to
  // 30000 becomes 10000 to 30000. If Select refuses the clipped range, the whole record is shown.
  if (!view_.Select(std::max(b, fullBegin), std::min(e, fullEnd))) view_.ShowWholeRecord();
  for (int n = 1; n <= 3; ++n) {
    TGTrackForm* t = tracks_[static_cast<size_t>(n)];
    if (!t) continue;
    const std::vector<int>& numbers = released_[static_cast<size_t>(n)];
    std::vector<const TChanel*> set;
    for (TChanel* ch : channels_) {
      if (ch == nullptr || ch->number < 0) continue;
      AddChannelItem(n, *ch);
      const bool in = std::find(numbers.begin(), numbers.end(), ch->number) != numbers.end();
      SetInTrack(*ch, n, in);
      if (in) set.push_back(ch);
    }
    t->PutChannels(set);
  }
  UpdateDepthItems();
  ApplyView();
  for (int n = 1; n <= 3; ++n)
    if (tracks_[static_cast<size_t>(n)]) tracks_[static_cast<size_t>(n)]->ShiftDepthChannels(DepthStart());
}

// ---- what the tracks report ----

void TGraphForm::ClearReadout() {
  GraphSb_->clearMessage();
  for (int n = 1; n <= 3; ++n)
    if (tracks_[static_cast<size_t>(n)])
      tracks_[static_cast<size_t>(n)]->setWindowTitle(tracks_[static_cast<size_t>(n)]->MenuCaption());
}

void TGraphForm::OnTrackEvent(TGTrackForm& from, int code, int64_t t1, int64_t t2) {
  const TGraphicU& plot = from.Plot().Plot();
  // Event times are in the plot's own unit. Status texts are formatted from them directly, while
  // captions, the other tracks and the view take milliseconds. In a selection t2 is passed as the
  // first bound and t1 as the second; the cursor uses t2.
  const int64_t ms1 = from.Plot().FromPlotTime(t1), ms2 = from.Plot().FromPlotTime(t2);
  auto captions = [&](int64_t ms) {
    for (int n = 1; n <= 3; ++n) {
      TGTrackForm* t = tracks_[static_cast<size_t>(n)];
      if (t) t->setWindowTitle(ToQt(TrackCaptionWithValues(FromQt(t->MenuCaption()), t->ValueList(ms))));
    }
  };
  switch (code) {
    case kTrackSelecting:
      GraphSb_->showMessage(ToQt(SelectingStatus(plot.FormatTime(t2), plot.FormatTime(t1))));
      captions(ms1);
      // The sender is skipped here and below, so the band or cursor is mirrored only in the other
      // tracks.
      for (int n = 1; n <= 3; ++n)
        if (tracks_[static_cast<size_t>(n)] && tracks_[static_cast<size_t>(n)] != &from)
          tracks_[static_cast<size_t>(n)]->MirrorBand(ms2, ms1);
      break;
    case kTrackCursor:
      GraphSb_->showMessage(ToQt(CursorStatus(plot.FormatTime(t2))));
      captions(ms2);
      for (int n = 1; n <= 3; ++n)
        if (tracks_[static_cast<size_t>(n)] && tracks_[static_cast<size_t>(n)] != &from)
          tracks_[static_cast<size_t>(n)]->MirrorCursor(ms2);
      break;
    case kTrackSelect:
      // A refused selection leaves the view, captions and status text as they were.
      if (!view_.Select(ms2, ms1)) break;
      ClearReadout();
      ApplyView();
      break;
    case kTrackWholeRecord:
      view_.ShowWholeRecord();
      ClearReadout();
      ApplyView();
      break;
    default:
      ClearReadout();
      for (int n = 1; n <= 3; ++n)
        if (tracks_[static_cast<size_t>(n)] && tracks_[static_cast<size_t>(n)] != &from)
          tracks_[static_cast<size_t>(n)]->ClearMirror();
      break;
  }
}

// Brings the open tracks into line with the view, so it has to follow a change of view_. OnScroll
// does the same work itself, because the sender gets its bar position as the return value.
void TGraphForm::ApplyView() {
  for (int n = 1; n <= 3; ++n) {
    TGTrackForm* t = tracks_[static_cast<size_t>(n)];
    if (!t) continue;
    t->SetRange(view_.ViewBegin(), view_.ViewEnd());
    if (view_.Zoomed()) {
      t->ShowScrollBar(true);
      t->SetScrollPosition(view_.BarPosition());
    } else {
      t->ShowScrollBar(false);
    }
  }
  ShowViewRange();
  if (viewChanged) viewChanged(Interval());
}

int TGraphForm::OnScroll(TGTrackForm& from, int mode, int64_t span, int64_t begin, int position) {
  // A track with absolute time gives its span in file time ticks of 100 ns, so 600000000 ticks
  // become 60000 ms. The begin is converted only in the mode that sets a new begin.
  if (from.Absolute()) {
    span /= kFileTimeTicksPerMs;
    if (mode == kScrollNewBegin) begin = from.Plot().FromPlotTime(begin);
  }
  const int answer = view_.Scroll(mode, span, begin, position);
  for (int n = 1; n <= 3; ++n) {
    TGTrackForm* t = tracks_[static_cast<size_t>(n)];
    if (!t) continue;
    t->SetRange(view_.ViewBegin(), view_.ViewEnd());
    // Keeps the keyboard on the scroll bar of the active track, so scrolling by keys can go on.
    if (t->isActiveWindow()) t->ScrollBar()->setFocus();
    if (t != &from) t->SetScrollPosition(answer);
  }
  ShowViewRange();
  if (viewChanged) viewChanged(Interval());
  return answer;
}

void TGraphForm::ShowViewRange() {
  const int64_t b = view_.ViewBegin(), e = view_.ViewEnd();
  auto at = [this](int64_t ms) {
    if (params_.GraphData.timeFormat == GraphData::kDayAndTime) {
      // View times are milliseconds from the base time, so the base is brought from ticks to
      // milliseconds before the two are added.
      const CivilTime c = FromFileTimeMs(baseTicks_ / kFileTimeTicksPerMs + ms);
      return Format("%02d/%02d--%02d:%02d:%02d", c.day, c.month, c.hour, c.minute, c.second);
    }
    // Adding 500 rounds to the nearest second: 1499 ms gives 1 and 1500 ms gives 2.
    return ClockText((ms + 500) / 1000);
  };
  std::string text = "Показано: " + at(b) + " – " + at(e) + "  (" + DurationText((e - b + 500) / 1000, false) + ")";
  if (!view_.Zoomed()) text += ", вся запись";
  ViewLbl_->setText(ToQt(text));
}

// Clearing the bits makes the channels count as not shown here, so ToggleTrack can offer them to a
// new track. The slot is emptied only if it still holds this very window.
void TGraphForm::OnTrackClosed(TGTrackForm& track) {
  const int n = track.Number();
  for (TChanel* ch : channels_)
    if (ch) SetInTrack(*ch, n, false);
  if (tracks_[static_cast<size_t>(n)] == &track) tracks_[static_cast<size_t>(n)] = nullptr;
}

// ---- menu actions ----

void TGraphForm::ToggleTrack(int n) {
  QAction* on = trackMenus_[static_cast<size_t>(n)]->findChild<QAction*>(QString("T%1OnMi").arg(n));
  if (tracks_[static_cast<size_t>(n)]) {
    for (TChanel* ch : channels_)
      if (ch) SetInTrack(*ch, n, false);
    tracks_[static_cast<size_t>(n)]->close();
    on->setChecked(false);
    return;
  }
  // A newly opened track takes the numbered channels that no track shows. A channel with bit 1 set
  // stays in track 1 only, and if none is free the track opens empty.
  std::vector<const TChanel*> set;
  for (TChanel* ch : channels_)
    if (ch && ch->number >= 0 && !ShownInATrack(*ch)) set.push_back(ch);
  // This rectangle is only a starting place; Tile arranges the open tracks right after.
  CreateTrack(n, {0, 0, frameGeometry().width(), 2 * frameGeometry().height()}, set);
  Tile();
}

void TGraphForm::Tile() {
  const bool vertical = params_.GraphData.kind == GraphData::kVertical;
  const std::vector<WindowRect> rects = TileTracks(vertical, WorkArea(), frameGeometry().height(), OpenTrackCount());
  // Rectangles are made for open tracks only, so they are counted apart from the track number:
  // with 1 and 3 open, track 3 takes the second one.
  size_t i = 0;
  for (int n = 1; n <= 3; ++n)
    if (tracks_[static_cast<size_t>(n)]) PlaceAt(tracks_[static_cast<size_t>(n)], rects[i++]);
}

void TGraphForm::SetKind(bool vertical) {
  findChild<QAction*>(vertical ? "VertMi" : "HorMi")->setChecked(true);
  // Stored before the tracks are told, since Tile reads the kind from the settings, which the
  // tracks share.
  params_.GraphData.kind = vertical ? GraphData::kVertical : GraphData::kHorizontal;
  for (int n = 1; n <= 3; ++n)
    if (tracks_[static_cast<size_t>(n)]) tracks_[static_cast<size_t>(n)]->ApplySettings();
  Tile();
}

void TGraphForm::LookDialog(bool channelPage) {
  if (services_.notifier == nullptr) return;
  // The dialog edits the settings in place, so the old kind has to be noted before it opens to see
  // afterwards whether the windows need a new arrangement.
  const uint8_t kindBefore = params_.GraphData.kind;
  TGrPropDlg dlg(params_, *services_.notifier, this);
  std::vector<std::pair<int, std::string>> list;
  for (const TChanel* ch : channels_)
    if (ch && ch->number >= 0) list.emplace_back(ch->number, ch->text);
  dlg.SetChannels(list);
  dlg.SelectPage(channelPage);
  if (dlg.exec() != QDialog::Accepted) return;
  for (int n = 1; n <= 3; ++n)
    if (tracks_[static_cast<size_t>(n)]) tracks_[static_cast<size_t>(n)]->ApplySettings();
  ShowViewRange();
  if (params_.GraphData.kind != kindBefore) {
    // The kind chosen in the dialog: the menu shows it and the tracks take its arrangement.
    findChild<QAction*>(params_.GraphData.kind == GraphData::kVertical ? "VertMi" : "HorMi")->setChecked(true);
    Tile();
  }
}

void TGraphForm::ExportLas() {
  if (!exportLas) {
    NotAvailable("Экспорт в LAS из окна графика в этой версии программы ещё недоступен");
    return;
  }
  // The save dialog keeps the last name, as the one NewLASDlg of the window does.
  const std::string path = AskLasFileName(HasDepth(), lasFileName_, params_.BankDir, services_);
  // An empty name ends the export and leaves the last name as it was.
  if (path.empty()) return;
  lasFileName_ = path;

  GraphLasRequest request;
  for (int pos = 0; pos < kChannelCount; ++pos) {
    const TChanel* ch = channels_[static_cast<size_t>(pos)];
    // Only channels shown in some track are exported. They keep their positions, and the other
    // positions are left unset.
    if (ch && ShownInATrack(*ch)) request.channels[static_cast<size_t>(pos)] = ch;
  }
  request.viewBegin = view_.ViewBegin();
  request.viewEnd = view_.ViewEnd();
  request.fileName = path;
  request.baseTimeMs = baseTicks_ / kFileTimeTicksPerMs;
  request.depthShift = depthShift_;
  request.depthReference = depthReference_;
  request.absoluteTime = params_.GraphData.timeFormat == GraphData::kDayAndTime;
  exportLas(request);
}

void TGraphForm::Print() {
  if (!print) {
    NotAvailable("Вывод графика на печать в этой версии программы ещё недоступен");
    return;
  }
  GraphPrintRequest request;
  request.title = title_;
  request.fullBegin = view_.FullBegin();
  request.fullEnd = view_.FullEnd();
  request.baseTicks = baseTicks_;
  for (int n = 1; n <= 3; ++n) {
    TGTrackForm* t = tracks_[static_cast<size_t>(n)];
    if (!t) continue;
    request.tracks[static_cast<size_t>(n - 1)] = &t->Plot();
    // The weight is the track's size across its time axis: the width in a vertical graph, the
    // height in a horizontal one.
    request.weights[static_cast<size_t>(n - 1)] = t->Vertical() ? t->width() : t->height();
    t->hide();
  }
  // The request points to the plots of the live track windows, so they are only hidden and must
  // not be closed during the call. Afterwards they are shown again and given the current view
  // range.
  print(request);
  for (int n = 1; n <= 3; ++n) {
    TGTrackForm* t = tracks_[static_cast<size_t>(n)];
    if (!t) continue;
    t->show();
    t->SetRange(view_.ViewBegin(), view_.ViewEnd());
  }
}

// ---- the window ----

void TGraphForm::closeEvent(QCloseEvent* e) {
  // Tracks close first, and their pending events are handled while the channel pointers are still
  // in place. Only then are the masks and the array cleared.
  for (int n = 1; n <= 3; ++n)
    if (tracks_[static_cast<size_t>(n)]) tracks_[static_cast<size_t>(n)]->close();
  QCoreApplication::processEvents();
  for (TChanel* ch : channels_)
    if (ch) ch->tag = 0;
  channels_.fill(nullptr);
  channelsReleased_ = false;
  hasDepthReference_ = false;
  // Called after the form has dropped its channel pointers, so the owner finds nothing in the
  // array that still refers to them.
  if (closed) closed();
  e->accept();
}

void TGraphForm::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  // Starting a running timer begins its delay anew. With no track open there is nothing to hide or
  // show, so it is not started.
  if (e->type() == QEvent::WindowStateChange && AnyTrack()) ResizeTimer_->start();
}

void TGraphForm::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  if (AnyTrack()) ResizeTimer_->start();
}

}  // namespace qv
