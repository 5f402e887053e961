/*
 * Builds the recorder's main window and keeps it in step with a RecorderCore, which receives the
 * window itself as its view. Buttons and menu items call the core, a 150 ms timer calls its Tick,
 * and the Show and Changed methods write its answers into the labels, panels and buttons. The
 * constructor must pick the services and load the settings before it makes the core, and the
 * widgets come after that, so the core may not call the view while it is being constructed.
 * Ticking starts with the first show and stops once a close is confirmed.
 */
#include "recorder/ui/recorder_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "common/ui/help_window.h"
#include "common/ui/qt_services.h"
#include "common/ui/russian_texts.h"
#include "link/port_list.h"
#include "link/ui/port_box.h"
#include "recorder/ui/recorder_dialogs.h"
#include "recorder/ui/recorder_help.h"
#include "common/ui/app_icons.h"
#include "settings/registry_store.h"

namespace qv {

namespace {

QString T(const char* utf8) { return QString::fromUtf8(utf8); }

// The packed value holds red in its lowest byte, then green, then blue: 0x0000FF becomes
// QColor(255, 0, 0), not blue.
QColor Colour(StatusColour c) {
  const uint32_t v = ColourValue(c);
  return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

// The designed display font: "Comic Sans MS", 33 pixels high at the least;
// without a stored font it grows with the depth label (see FitDesignedFont).
constexpr int kDesignedFontPixels = 33;
constexpr char kDesignedFace[] = "Comic Sans MS";
// Also the text colour of the mark panel while it is lit, since PaintMarkPanel swaps the two.
const QColor kDisplayBackground(Qt::white);

// A file dialog that answers the first Save with a name given in advance
// (the series named on the command line), and hands every later call on.
class PresetFileDialogs : public FileDialogs {
 public:
  // Keeps only a reference to the next dialogs, so they must outlive this object.
  PresetFileDialogs(FileDialogs& next, std::string name) : next_(next), name_(std::move(name)) {}
  FileDialogResult Open(const FileDialogRequest& r) override { return next_.Open(r); }
  // The name is copied into the result before it is cleared, so exactly one Save gets it. Whoever
  // calls Save first uses it up, be it the command line start or the user's own click.
  FileDialogResult Save(const FileDialogRequest& r) override {
    if (name_.empty()) return next_.Save(r);
    FileDialogResult result{true, name_, 1};
    name_.clear();
    return result;
  }
  // True until the first Save; an object made with an empty name is never pending.
  bool Pending() const { return !name_.empty(); }

 private:
  FileDialogs& next_;
  std::string name_;
};

// Only a comma is taken over from the system; a locale with any other sign gets a point.
char SystemDecimalSeparator() {
  const QString p = QLocale::system().decimalPoint();
  return p == "," ? ',' : '.';
}

}  // namespace

// The order of the steps matters: services, settings, core, widgets, dialogs, then font, placement
// and the first look, each using what was made before it.
TForm1::TForm1(RecorderWindowSetup setup, QWidget* parent) : QMainWindow(parent), setup_(std::move(setup)) {
  setObjectName("Form1");
  setWindowTitle(T(kRecorderCaption));
  setMinimumSize(222, 111);
  setAttribute(Qt::WA_AlwaysShowToolTips);

  // Services: the caller's, else our own on Qt and in real time.
  if (!setup_.notifier) ownNotifier_ = std::make_unique<QtNotifier>(this);
  if (!setup_.dialogs) ownDialogs_ = std::make_unique<QtFileDialogs>(this);
  if (!setup_.pacer) ownPacer_ = std::make_unique<QtPacer>();
  services_.notifier = setup_.notifier ? setup_.notifier : ownNotifier_.get();
  services_.dialogs = setup_.dialogs ? setup_.dialogs : ownDialogs_.get();
  services_.pacer = setup_.pacer ? setup_.pacer : ownPacer_.get();
  // Wraps whichever dialogs were chosen above, so it has to come after that choice and before the
  // core is given services_.
  if (!setup_.recordFile.empty()) {
    presetDialogs_ = std::make_unique<PresetFileDialogs>(*services_.dialogs, setup_.recordFile);
    services_.dialogs = presetDialogs_.get();
  }

  // The settings: each value read only when it is there and of its type, so
  // a damaged store keeps the defaults of what it lost.
  if (setup_.store) {
    settingsStore_ = std::make_unique<RecorderSettingsStore>(*setup_.store);
    try {
      settings_ = settingsStore_->Load();
    } catch (const std::exception&) {
      // A Load that throws may not stop the program; it runs on with the defaults.
      settings_ = RecorderSettings{};
    }
  }
  RecorderOptions options;
  // A separator of 0 in the setup means "take the system's".
  options.decimalSeparator = setup_.decimalSeparator ? setup_.decimalSeparator : SystemDecimalSeparator();
  // The settings store pointer is null when the caller gave no store.
  core_ = std::make_unique<RecorderCore>(services_, this, settings_, settingsStore_.get(), setup_.linkFactory,
                                         options);

  BuildMenu();
  BuildToolBar();
  BuildCentre();
  setWindowIcon(ProgramIconOf(ProgramIcon::Recorder));

  setupDlg_ = new TSetupDlg(this);
  interfaceDlg_ = new TInterfaceDlg(this);
  // The field is overwritten with the text the core returns, so what stands there after the click
  // is the core's answer and not the raw input.
  connect(setupDlg_->SetDepthBtn, &QPushButton::clicked, this, [this] {
    setupDlg_->DepthEd->setText(ToQt(core_->SetDepth(FromQt(setupDlg_->DepthEd->text()))));
  });
  connect(setupDlg_->SetMMBtn, &QPushButton::clicked, this, [this] {
    setupDlg_->MMEd->setText(ToQt(core_->SetExpectedMark(FromQt(setupDlg_->MMEd->text()))));
  });
  // The three constants and the correction flag go to the core in one call, and the three texts it
  // returns replace the typed ones.
  connect(setupDlg_->SetParamBtn, &QPushButton::clicked, this, [this] {
    const SetupTexts t = core_->SetParameters(FromQt(setupDlg_->StepEd->text()), FromQt(setupDlg_->DistEd->text()),
                                              FromQt(setupDlg_->WidthEd->text()), setupDlg_->MMCorrCb->isChecked());
    setupDlg_->StepEd->setText(ToQt(t.step));
    setupDlg_->DistEd->setText(ToQt(t.distance));
    setupDlg_->WidthEd->setText(ToQt(t.width));
  });
  // "Apply" and OK both show the font and store it. Cancel only skips the last step, so a font
  // already applied stays.
  connect(interfaceDlg_->FontBtn, &QPushButton::clicked, this, [this] {
    TFontDlg dlg(interfaceDlg_);
    dlg.SetRecord(DisplayFont());
    dlg.onApply = [this](const FontRecord& f) { ApplyFont(f, true); };
    if (dlg.exec() == QDialog::Accepted) ApplyFont(dlg.Record(), true);
  });
  // Each dialog gets its own help shortcut, because a shortcut works by default only in its own
  // active window; the main window's would not fire here. The topic is captured by value as the
  // loop variable goes away.
  for (QWidget* w : std::initializer_list<QWidget*>{setupDlg_, interfaceDlg_}) {
    const int topic = w == setupDlg_ ? kHelpSetupTopic : kHelpInterfaceTopic;
    auto* f1 = new QShortcut(QKeySequence::HelpContents, w);
    connect(f1, &QShortcut::activated, w, [w, topic] { ShowHelp(w, topic, kRecorderHelp); });
  }

  // The stored font is applied to the display without storing it again.
  if (settings_.font) {
    // This also sets fontStored_, after which Layout no longer refits the designed font on every
    // resize.
    ApplyFont(*settings_.font, false);
  } else {
    FitDesignedFont();
  }
  // The stored placement, kept on a screen.
  // (Values far outside any screen are clamped first, so that no sum overflows.)
  QRect placed(std::clamp(settings_.x, -32000, 32000), std::clamp(settings_.y, -32000, 32000),
               std::clamp(settings_.w, 222, 16000), std::clamp(settings_.h, 111, 16000));
  bool onScreen = false;
  // Any overlap with a screen's usable area is enough. A window stored at x = 3000 on a second
  // monitor that is now gone meets no screen and opens at (365, 253), sized 500 by 290.
  for (QScreen* s : QGuiApplication::screens())
    if (s->availableGeometry().intersects(placed)) onScreen = true;
  if (!onScreen) placed = QRect(365, 253, 500, 290);
  setGeometry(placed);

  // Only prepared here; FirstShow starts it, so that no tick comes before the core is started.
  timer1_ = new QTimer(this);
  timer1_->setObjectName("Timer1");
  timer1_->setInterval(150);
  // Qt's default coarse timer may drift by about five percent of the interval.
  timer1_->setTimerType(Qt::PreciseTimer);
  connect(timer1_, &QTimer::timeout, this, &TForm1::Timer1Timer);

  // The starting look is set through the same methods the core calls later, so the idle state is
  // described in one place.
  RecordingChanged(false);
  NextFileEnabled(false);
  SetStatusLook(T("Регистрация в файл не ведется"), StatusColour::Red);
}

// The core holds pointers to this window, its services and its settings store, so it is ended
// explicitly while all of them still exist. The timer stops first, so no tick can reach a core
// that is gone.
TForm1::~TForm1() {
  if (timer1_) timer1_->stop();
  core_.reset();  // ends the worker and waits for it
}

void TForm1::BuildMenu() {
  QMenu* file = menuBar()->addMenu(T("Файл"));
  file->setObjectName("FileMenu");
  // Adds one item with its object name; null keys mean that it has no shortcut.
  auto add = [this](QMenu* menu, const char* name, const char* text, const char* keys) {
    QAction* a = menu->addAction(T(text));
    a->setObjectName(name);
    if (keys) a->setShortcut(QKeySequence(QString::fromLatin1(keys)));
    return a;
  };
  recordToMi_ = add(file, "RecordToMi", "&Записать в ...", "Ctrl+S");
  connect(recordToMi_, &QAction::triggered, this, [this] { core_->RecordTo(); });
  nextMi_ = add(file, "NextMi", "Начать следующий", "Ctrl+N");
  connect(nextMi_, &QAction::triggered, this, [this] { core_->NextFile(); });
  QAction* props = add(file, "PropertiesMi", "Свойства...", nullptr);
  connect(props, &QAction::triggered, this, &TForm1::PropertiesItem);
  file->addSeparator();
  QAction* exit = add(file, "ExitMi", "В&ыход", "Ctrl+X");
  connect(exit, &QAction::triggered, this, &QWidget::close);

  // Sits in the menu bar as an action without a submenu, so one click opens the setup dialog.
  setupMi_ = menuBar()->addAction(T("Установки..."));
  setupMi_->setObjectName("TPXSetupMi");
  connect(setupMi_, &QAction::triggered, this, &TForm1::SetupItem);

  QMenu* help = menuBar()->addMenu(T("Помощь"));
  help->setObjectName("HelpMenu");
  QAction* contents = add(help, "ContentsMi", "Содержание", nullptr);
  connect(contents, &QAction::triggered, this, [this] { ShowHelp(this, 0, kRecorderHelp); });
  QAction* about = add(help, "AboutMi", "О программе", nullptr);
  connect(about, &QAction::triggered, this, &TForm1::AboutItem);
  auto* f1 = new QShortcut(QKeySequence::HelpContents, this);
  connect(f1, &QShortcut::activated, this, [this] { ShowHelp(this, kHelpWindowTopic, kRecorderHelp); });
}

void TForm1::BuildToolBar() {
  QToolBar* bar = addToolBar(T("Панель"));
  bar->setObjectName("ToolBar1");
  bar->setMovable(false);
  bar->setFloatable(false);
  // QMainWindow's own context menu would let the user hide the tool bar. This policy also keeps
  // the right click from being passed on to the parent.
  bar->setContextMenuPolicy(Qt::PreventContextMenu);
  bar->setIconSize(QSize(24, 24));
  bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  auto button = [bar](const char* name, const char* text, const char* image) {
    auto* b = new QToolButton(bar);
    b->setObjectName(name);
    b->setText(T(text));
    b->setToolTip(T(text));
    b->setIcon(ToolIcon(image));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);  // flat
    b->setMinimumSize(95, 36);
    bar->addWidget(b);
    return b;
  };
  writeBtn_ = button("WriteTbtn", "Запись", "record");
  connect(writeBtn_, &QToolButton::clicked, this, &TForm1::WriteButton);
  bar->addSeparator();
  nextFileBtn_ = button("NextFileTb", "Следующий файл", "next_file");
  connect(nextFileBtn_, &QToolButton::clicked, this, [this] { core_->NextFile(); });
  bar->addSeparator();
  catchBtn_ = button("CatchTbtn", "Захват глубины", "catch_depth");
  // Being checkable, the button has already changed its state when clicked arrives, and
  // CatchButton gets the new state as its argument.
  catchBtn_->setCheckable(true);
  connect(catchBtn_, &QToolButton::clicked, this, &TForm1::CatchButton);
}

void TForm1::BuildCentre() {
  auto* central = new QWidget(this);
  central->setObjectName("CentrePnl");
  auto* v = new QVBoxLayout(central);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);

  label1_ = new QLabel(central);
  label1_->setObjectName("Label1");
  label1_->setAlignment(Qt::AlignCenter);
  label1_->setFixedHeight(20);
  label1_->setAutoFillBackground(true);
  QFont bold = label1_->font();
  bold.setBold(true);
  label1_->setFont(bold);
  label1_->setMinimumWidth(1);  // a long file name never widens the window
  v->addWidget(label1_);

  splitter2_ = new QSplitter(Qt::Vertical, central);
  splitter2_->setObjectName("Splitter2");
  // Dragging a splitter handle cannot shrink a pane to nothing.
  splitter2_->setChildrenCollapsible(false);
  // A QSplitter takes in child widgets in the order they are created. The depth label must
  // therefore come before splitter1_, as Layout gives the first size to it.
  label2_ = new QLabel(T("0.00 м"), splitter2_);
  label2_->setObjectName("Label2");
  label2_->setToolTip(T("Глубина"));
  label2_->setAlignment(Qt::AlignCenter);
  label2_->setAutoFillBackground(true);
  // Without this the text's own size would be the smallest size of the label, and a large font
  // would keep the window from being made smaller.
  label2_->setMinimumSize(1, 1);
  splitter1_ = new QSplitter(Qt::Horizontal, splitter2_);
  splitter1_->setObjectName("Splitter1");
  splitter1_->setChildrenCollapsible(false);
  auto panel = [this](const char* name, const char* hint) {
    auto* p = new QLabel(splitter1_);
    p->setObjectName(name);
    p->setToolTip(T(hint));
    p->setAlignment(Qt::AlignCenter);
    p->setFrameShape(QFrame::Panel);
    p->setFrameShadow(QFrame::Sunken);
    p->setAutoFillBackground(true);
    p->setMinimumSize(1, 1);
    return p;
  };
  // The first panel made is the left one; Layout's sizes rely on this order too.
  panel3_ = panel("Panel3", "Скорость");
  panel4_ = panel("Panel4", "Ожидаемая магнитная метка");
  panel4_->setText(T("0.0 м"));
  v->addWidget(splitter2_, 1);
  setCentralWidget(central);

  statusPanel0_ = new QLabel(this);
  statusPanel0_->setObjectName("StatusPanel0");
  statusPanel0_->setText(T("Время в счетчике: "));
  statusPanel0_->setMinimumWidth(1);
  statusPanel1_ = new QLabel(this);
  statusPanel1_->setObjectName("StatusPanel1");
  statusPanel1_->setAlignment(Qt::AlignCenter);
  statusPanel1_->setMinimumWidth(1);
  statusBar()->setObjectName("StatusBar1");
  statusBar()->setSizeGripEnabled(true);
  statusBar()->addWidget(statusPanel0_);
  statusBar()->addWidget(statusPanel1_, 1);
  statusPanel0_->setFixedWidth(250);
}

// ---- what the core shows ----

void TForm1::SetStatusLook(const QString& text, StatusColour colour) {
  // The label's own text may be shortened, so the whole text is kept in a property and
  // FitStatusText can cut it afresh for each new width.
  label1_->setProperty("fullText", text);
  label1_->setToolTip(text);
  FitStatusText();
  QPalette p = label1_->palette();
  p.setColor(QPalette::Window, Colour(colour));
  p.setColor(QPalette::WindowText, Qt::black);
  label1_->setPalette(p);
  label1_->setProperty("colour", static_cast<int>(colour));
}

void TForm1::FitStatusText() {
  // A long text (a file name deep in folders) loses its middle rather than
  // both ends; the whole text is the label's hint.
  const QString text = label1_->property("fullText").toString();
  // Eight pixels are left free: a label 300 wide offers 292 to the text. A label narrower than
  // that still gives a positive room.
  const int room = std::max(label1_->width() - 8, 1);
  label1_->setText(label1_->fontMetrics().elidedText(text, Qt::ElideMiddle, room));
}

// Remembers the text and colour so that they can come back after the silence notice has covered
// them. A new status removes that notice; if the counter is still silent, the next tick puts it up
// again.
void TForm1::ShowStatus(const std::string& text, StatusColour colour) {
  status_ = ToQt(text);
  statusColour_ = colour;
  silentShown_ = false;
  SetStatusLook(status_, colour);
}

void TForm1::ShowDepth(const std::string& text) { label2_->setText(ToQt(text)); }
void TForm1::ShowSpeed(const std::string& text) { panel3_->setText(ToQt(text)); }
void TForm1::ShowMark(const std::string& text) { panel4_->setText(ToQt(text)); }

void TForm1::LightMark(bool lit) {
  markLit_ = lit;
  PaintMarkPanel();
}

// Repaints both panels from the ink, the background and markLit_, so a font change while the mark
// is lit keeps it lit. With black ink a lit mark is white on black.
void TForm1::PaintMarkPanel() {
  // Lit: the panel's background and font colours swapped.
  const QColor ink = fontStored_ ? ColourOfRecord(font_) : QColor(Qt::black);
  for (QLabel* p : {panel3_, panel4_}) {
    const bool swapped = p == panel4_ && markLit_;
    QPalette pal = p->palette();
    pal.setColor(QPalette::Window, swapped ? ink : kDisplayBackground);
    pal.setColor(QPalette::WindowText, swapped ? kDisplayBackground : ink);
    p->setPalette(pal);
  }
  panel4_->setProperty("lit", markLit_);
}

void TForm1::ShowCounterTime(const std::string& text) {
  statusPanel0_->setText(ToQt(text));
  // Every new frame shows its time: the counter is talking.
  lastFrameMs_ = services_.pacer->NowMs();
  // Brings back the status that the silence notice had covered, as ShowStatus last left it.
  if (silentShown_) {
    silentShown_ = false;
    SetStatusLook(status_, statusColour_);
  }
}

void TForm1::ShowDirection(const std::string& text) { statusPanel1_->setText(ToQt(text)); }

void TForm1::ShowTitle(const std::string& text) { setWindowTitle(ToQt(text)); }

// Port, setup, capture and "record to" are locked while recording. recordingLook_ keeps what the
// button now offers, and WriteButton compares it with the core's own state.
void TForm1::RecordingChanged(bool recording) {
  recordingLook_ = recording;
  setupMi_->setEnabled(!recording);
  interfaceDlg_->PortCb->setEnabled(!recording);
  catchBtn_->setEnabled(!recording);
  writeBtn_->setIcon(ToolIcon(recording ? "stop" : "record"));
  writeBtn_->setText(T(recording ? "  Стоп  " : "Запись"));
  writeBtn_->setProperty("image", recording ? 2 : 0);
  recordToMi_->setEnabled(!recording);
}

void TForm1::NextFileEnabled(bool enabled) {
  nextFileBtn_->setEnabled(enabled);
  nextMi_->setEnabled(enabled);
}

// setChecked does not emit clicked, so this does not lead back into CatchButton and release the
// capture a second time.
void TForm1::CaptureReleased() { catchBtn_->setChecked(false); }

void TForm1::RecordWritten(const std::string&, uint32_t, int32_t) { ++recordsWritten_; }

// ---- the timer ----

void TForm1::Timer1Timer() {
  if (closing_) return;
  // Read before Tick, because Tick can change the port's state, and the step from not usable to
  // usable is what starts the silence count. The comparison relies on the order of the LabelTag
  // values.
  const bool usableBefore = core_->StatusTag() >= LabelTag::Usable;
  core_->Tick();
  const bool usable = core_->StatusTag() >= LabelTag::Usable;
  const int64_t now = services_.pacer->NowMs();
  // Without this the time before the port opened would count as silence, and the notice could
  // appear at once.
  if (usable && !usableBefore) lastFrameMs_ = now;  // the port has just opened
  // A port that works but a counter that says nothing: shown over the
  // status until the next frame comes.
  if (usable && !silentShown_ && now - lastFrameMs_ > kCounterSilenceMs) {
    silentShown_ = true;
    SetStatusLook(T(kCounterSilentText), StatusColour::Red);
  }
  // Tried on each tick, since the port may become usable only after many of them.
  StartCommandLineRecording();
}

// Waits until the port is usable and nothing is being recorded, then starts once, with the preset
// name answering the Save dialog. If the user's own recording has used up the name, Pending is
// false and nothing starts. The cast holds because presetDialogs_ is only ever given a
// PresetFileDialogs.
void TForm1::StartCommandLineRecording() {
  auto* preset = static_cast<PresetFileDialogs*>(presetDialogs_.get());
  if (!preset || !preset->Pending() || core_->StatusTag() < LabelTag::Usable || core_->Recording()) return;
  core_->RecordTo();
  // A name that could not be opened is not tried again.
  presetDialogs_.reset();
  // The wrapper is destroyed by now, so services_ has to point at the dialogs it wrapped.
  services_.dialogs = setup_.dialogs ? setup_.dialogs : ownDialogs_.get();
}

// ---- window events ----

void TForm1::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // Show events can come more than once, but the core may be started only the first time.
  if (!shown_) {
    shown_ = true;
    FirstShow();
  }
  Layout();
}

void TForm1::FirstShow() {
  // The setup dialog's fields from the constants.
  const SetupTexts t = core_->ConstantTexts();
  setupDlg_->StepEd->setText(ToQt(t.step));
  setupDlg_->DistEd->setText(ToQt(t.distance));
  setupDlg_->WidthEd->setText(ToQt(t.width));
  setupDlg_->MMCorrCb->setChecked(t.correctionOn);
  // Without a worker thread the core is started in its other mode. With setup_.timer off nothing
  // here ticks the core, and the owner of the window has to do so.
  if (setup_.workerThread)
    core_->Start();  // the worker, 100 ms, then the first tick opens the port
  else
    core_->StartWithoutThread();
  if (setup_.timer) timer1_->start();
}

void TForm1::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  Layout();
}

// Runs on every show and resize, so a split the user has dragged lasts only until the next resize.
void TForm1::Layout() {
  // The speed panel takes half the width, the depth label 4/7 of the height
  // of the centre area, status panel 0 half the status bar.
  const int w = splitter1_->width();
  // The second part is the remainder, so no pixel is lost to rounding: a width of 501 gives 250
  // and 251.
  splitter1_->setSizes({w / 2, w - w / 2});
  const int h = splitter2_->height() - splitter2_->handleWidth();
  // With 280 pixels to share, the depth gets 160 and the panels 120.
  splitter2_->setSizes({h * 4 / 7, h - h * 4 / 7});
  statusPanel0_->setFixedWidth(std::max(1, statusBar()->width() / 2));
  FitStatusText();
  // Comes last because it measures the depth label after the split has been set.
  if (!fontStored_) FitDesignedFont();
}

void TForm1::FitDesignedFont() {
  // The depth must be readable from two metres away: the designed font fills
  // the depth label, never below its designed 33 pixels.
  QFont f(T(kDesignedFace));
  f.setStyleHint(QFont::SansSerif);
  f.setBold(true);
  const int labelH = std::max(label2_->height(), 1);
  const int labelW = std::max(label2_->width(), 1);
  // Starts at three quarters of the label's height and goes down in steps of two pixels until the
  // sample text takes at most nine tenths of the width. A label 160 high starts at 120.
  int px = std::max(kDesignedFontPixels, labelH * 3 / 4);
  for (; px > kDesignedFontPixels; px -= 2) {
    f.setPixelSize(px);
    // A fixed sample is measured instead of the current depth, so the size does not jump as digits
    // come and go.
    if (QFontMetrics(f).horizontalAdvance(T("0000.00 м")) <= labelW * 9 / 10) break;
  }
  f.setPixelSize(px);
  label2_->setFont(f);
  QPalette p = label2_->palette();
  p.setColor(QPalette::Window, kDisplayBackground);
  p.setColor(QPalette::WindowText, Qt::black);
  label2_->setPalette(p);
  QFont panels(T(kDesignedFace));
  panels.setStyleHint(QFont::SansSerif);
  panels.setBold(true);
  // Four fifths of the depth's size, but at most three fifths of the panel's height and at least
  // 14 pixels. With px = 100 and a panel 120 high it is min(80, 72) = 72; a panel 20 high would
  // give 12 and gets 14.
  panels.setPixelSize(std::max(14, std::min(px * 4 / 5, panel3_->height() * 3 / 5)));
  panel3_->setFont(panels);
  panel4_->setFont(panels);
  PaintMarkPanel();
}

// The font counts as the stored one from here on even when store is false, and the automatic
// fitting ends. If saving fails, the user is told and the font stays in use for this run.
void TForm1::ApplyFont(const FontRecord& record, bool store) {
  font_ = record;
  fontStored_ = true;
  const QFont f = FontOfRecord(record);
  label2_->setFont(f);
  QPalette p = label2_->palette();
  p.setColor(QPalette::Window, kDisplayBackground);
  p.setColor(QPalette::WindowText, ColourOfRecord(record));
  label2_->setPalette(p);
  // The centre area: the same font, four fifths of its size above 8 points.
  QFont panels = f;
  // A size of 20 gives panels of 16 points; at 8 or below they keep the depth's own size.
  if (record.size > 8) panels.setPointSize(record.size * 4 / 5);
  panel3_->setFont(panels);
  panel4_->setFont(panels);
  PaintMarkPanel();
  if (store && settingsStore_) {
    try {
      settingsStore_->StoreFont(record);
    } catch (const std::exception& e) {
      services_.notifier->Show("Ошибка", std::string("Не удалось сохранить установки программы:\n") + e.what(),
                               MsgIcon::Warning);
    }
  }
}

FontRecord TForm1::DisplayFont() const {
  // Past this line the label still has the font of FitDesignedFont, which is sized in pixels, so
  // pixelSize() below is valid.
  if (fontStored_) return font_;
  QFont f = label2_->font();
  // The face drawn (the designed one may be missing on this machine).
  f.setFamily(QFontInfo(f).family());
  // The dialog works in points; the designed font is sized in pixels.
  const int points = std::clamp(static_cast<int>(f.pixelSize() * 72 / std::max(logicalDpiY(), 1)), 8, 64);
  // At 96 dpi 33 pixels come to 24 points after integer division; 100 pixels would be 75 and are
  // held at 64, the dialog's upper limit.
  f.setPointSize(points);
  return RecordOfFont(f, Qt::black);
}

void TForm1::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  // Font, palette and other changes arrive here as well and are no concern of the core. Maximising
  // passes this test and reports "not minimised".
  if (e->type() != QEvent::WindowStateChange) return;
  const bool minimised = isMinimized();
  core_->SetMinimised(minimised);
  // Restored: the title is the window caption again.
  if (!minimised) setWindowTitle(T(kRecorderCaption));
}

void TForm1::closeEvent(QCloseEvent* e) {
  // A second close after a confirmed one is let through without asking again.
  if (closing_) {
    e->accept();
    return;
  }
  if (!core_->ConfirmClose(kRecorderCaption)) {
    e->ignore();
    return;
  }
  // Set before the rest of the work, so that a tick still to come returns at once.
  closing_ = true;
  timer1_->stop();
  StorePlacement();
  // The setup dialog is modeless and may still be open.
  setupDlg_->close();
  e->accept();
}

void TForm1::StorePlacement() {
  if (!settingsStore_) return;
  // For a minimised or maximised window the normal rectangle is stored, so the next start does not
  // take the full screen size for the ordinary one. Both rectangles leave out the frame, which
  // matches setGeometry in the constructor.
  const QRect g = isMinimized() || isMaximized() ? normalGeometry() : geometry();
  settings_.x = g.x();
  settings_.y = g.y();
  settings_.w = g.width();
  settings_.h = g.height();
  try {
    settingsStore_->StorePlacement(settings_);
  } catch (const std::exception&) {
    // The window closes all the same; the next start takes the placement
    // stored before.
  }
}

// ---- tool bar and menu ----

void TForm1::WriteButton() {
  // The click is taken as what the button showed. If the core's state no longer agrees with that,
  // it beeps, so a click meant as "stop" never starts a recording, nor the other way round.
  if (recordingLook_) {
    if (core_->Recording())
      core_->StopRecording();
    else
      services_.notifier->Beep(BeepKind::Exclamation);
  } else {
    if (core_->Recording())
      services_.notifier->Beep(BeepKind::Exclamation);
    else
      core_->RecordTo();
  }
}

// The argument is the state after the click. Raising the button again with setChecked emits no
// clicked, so a refused capture does not run the release branch.
void TForm1::CatchButton(bool down) {
  if (down) {
    // Asked first; No leaves the button up and sends nothing.
    if (!core_->PressCapture()) catchBtn_->setChecked(false);
  } else {
    core_->ReleaseCapture();
  }
}

// The constants are read afresh from the core at each opening, which drops values typed but never
// set; the depth and mark fields are left as they were.
void TForm1::SetupItem() {
  const SetupTexts t = core_->ConstantTexts();
  setupDlg_->StepEd->setText(ToQt(t.step));
  setupDlg_->DistEd->setText(ToQt(t.distance));
  setupDlg_->WidthEd->setText(ToQt(t.width));
  setupDlg_->MMCorrCb->setChecked(t.correctionOn);
  setupDlg_->show();
  // The dialog may already be open behind another window, where show alone would change nothing.
  setupDlg_->raise();
  setupDlg_->activateWindow();
}

void TForm1::PropertiesItem() {
  QComboBox* box = interfaceDlg_->PortCb;
  const PortEntry entry = core_->Port();
  // The list is filled again at each opening, with the core's current port and link kind passed
  // along.
  FillPortBox(box, kRecorderUsbPrefix, &entry, core_->ChosenLinkKind());
  box->setEnabled(!core_->Recording());
  if (interfaceDlg_->exec() != QDialog::Accepted) return;
  // The timer goes on ticking while the dialog is open, so a recording can begin meanwhile and
  // RecordingChanged then disables the box. The check after exec keeps the port from being changed
  // in that case, and an empty selection is ignored too.
  if (!box->isEnabled() || box->property("tag").toInt() != 1 || box->currentIndex() < 0) return;
  core_->ChoosePort(FromQt(box->currentText()));
}

void TForm1::AboutItem() {
  QMessageBox box(this);
  box.setObjectName("AboutBox");
  box.setIcon(QMessageBox::Information);
  box.setWindowTitle(T("О программе"));
  box.setText(T("Регистратор глубины mervik\nВерсия ") + T(kRecorderVersion) +
              T("\n\nЗапись глубины по счетчику импульсов глубины у лебедки\nв серию файлов глубины для "
                "привязки данных приборов КВЕР-Б1, КВЕР-Б2, КВЕР-Б3."));
  SetRussianButtonTexts(box);
  box.exec();
}

}  // namespace qv
