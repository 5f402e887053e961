/*
 * Builds the main window and runs its commands one at a time. Menu items, buttons and keys end in
 * Exclusive, which runs an action at once or queues it while another holds busy_, because dialogs
 * and long operations keep handling window events. The reader thread never touches the widgets:
 * its progress and end are posted as events and handled in event(). The workstation holds the data
 * set, the operations object drives the instrument on that same data, and the two are rebuilt
 * together by SetServices. Closing during an action is put off until the action ends.
 */
#include "workstation/ui/logo_app_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include "common/last_error.h"
#include "common/output_file.h"
#include "instrument/ui/read_dialogs.h"
#include "settings/environment.h"
#include "settings/file_names.h"
#include "common/ui/app_icons.h"
#include "common/ui/help_window.h"
#include "common/ui/progress_bar_panel.h"
#include "common/ui/russian_texts.h"
#include "settings/ui/params_dlg.h"
#include "settings/window_placement.h"
#include "workstation/ui/instrument_setup.h"

namespace qv {

namespace {

// Reader messages carried to the window thread as events of their own numbers.
class ReaderWindowEvent : public QEvent {
 public:
  // The window message number serves as the event type, and event() casts to this class by that
  // number alone. Nothing else may therefore post events of the two reader numbers to the window.
  ReaderWindowEvent(int type, int kind, std::string text, int value)
      : QEvent(static_cast<QEvent::Type>(type)), kind(kind), text(std::move(text)), value(value) {}
  int kind;
  std::string text;
  int value;  // percentage (2024) or result (2025)
};

const char* const kStartCaption = "Кворвел  для Windows";  // two blanks, as the form has it

struct MenuRow {
  const char* name;
  const char* caption;
  const char* key;
};

}  // namespace

TLogoAppForm::TLogoAppForm(CXQVLparams& params, QWidget* parent) : QMainWindow(parent), params_(params) {
  setObjectName("TLogoAppForm");
  setWindowTitle(QString::fromUtf8(kStartCaption));
  setWindowIcon(ProgramIconOf(ProgramIcon::Workstation));
  setMinimumSize(kMinWidth, kMinHeight);
  qtNotifier_ = std::make_unique<QtNotifier>(this);
  qtDialogs_ = std::make_unique<QtFileDialogs>(this);
  BuildMenu();
  BuildToolBar();
  BuildPanels();
  BuildStatusBar();
  statusSink_ = std::make_unique<QtStatusSink>(this, statusPanels_);
  statusSink_->FollowProgress(2, progressPanel_);
  readDialogs_ = std::make_unique<QtReadDialogs>(this);
  // Needs the status sink and the read dialogs made above, since the services and the operations
  // take pointers and references to them. EnableProcessing and the instruction list below rely on
  // what it creates.
  SetServices(qtNotifier_.get(), qtDialogs_.get());

  RestorePlacement();
  EnableProcessing(false);
  openDocument = [](const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(ToQt(path)));
  };
  // Keys go to whichever child has the focus, so the filter sits on the application to see them
  // first. The destructor takes it off again.
  qApp->installEventFilter(this);
  InstallHelpKey();  // F1 in the dialogs opens their topics
  instructionList = [this](Workstation& ws, bool) {
    return RunInstructionListDialog(this, ws, *ops_, context_, services_);
  };
}

void TLogoAppForm::RestorePlacement() {
  // The state, and in the normal state the stored geometry where it is not
  // negative, kept on the screen the window opens on.
  const bool placed = params_.WinS == 0 && params_.WinL >= 0 && params_.WinT >= 0;
  // Each missing size falls back on its own: a stored width of -1 gives 760 while a valid height
  // is kept. Without a stored position the zeros serve only the clamping, and the window system
  // chooses the place.
  WindowRect r{placed ? params_.WinL : 0, placed ? params_.WinT : 0, params_.WinW >= 0 ? params_.WinW : 760,
               params_.WinH >= 0 ? params_.WinH : 560};
  // The lookup gives null when the stored corner lies on no present screen, for example after a
  // monitor was unplugged; the primary screen then takes the window.
  QScreen* screen = placed ? QGuiApplication::screenAt(QPoint(r.left, r.top)) : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (screen) {
    const QRect a = screen->availableGeometry();
    r = ClampToArea(r, WindowRect{a.x(), a.y(), a.width(), a.height()}, kMinWidth, kMinHeight);
  }
  resize(r.width, r.height);
  if (placed) move(r.left, r.top);
  // The state codes are those closeEvent writes: 0 normal, 1 minimized, 2 maximized.
  if (params_.WinS == 2) setWindowState(Qt::WindowMaximized);
  if (params_.WinS == 1) setWindowState(Qt::WindowMinimized);
}

TLogoAppForm::~TLogoAppForm() {
  qApp->removeEventFilter(this);
  if (ops_) {
    // The readers use the link, so they are stopped before it is closed.
    ops_->ForcedAbort();
    ops_->CloseLink();
  }
}

// The operations keep a reference to the workstation's data set, so a new Workstation always comes
// with new operations. The old link is closed first, while the operations that opened it still
// have their data.
void TLogoAppForm::SetServices(Notifier* notifier, FileDialogs* dialogs) {
  if (ops_) ops_->CloseLink();
  services_ = Services{notifier, dialogs, statusSink_.get(), &pacer_};
  ws_ = std::make_unique<Workstation>(params_, services_);
  ws_->onPanel = [this](const InstrumentPanel& p) { ApplyPanel(p); };
  ops_.reset();
  ops_ = std::make_unique<InstrumentOperations>(context_, ws_->data, services_, *this, *readDialogs_, this,
                                                notifier, linkFactory_);
  ws_->closeLink = [this] { ops_->CloseLink(); };
}

// The operations take the factory only when they are constructed, so they are rebuilt with the
// services unchanged.
void TLogoAppForm::SetLinkFactory(InstrumentOperations::LinkFactory factory) {
  linkFactory_ = std::move(factory);
  SetServices(services_.notifier, services_.dialogs);
}

// The object name matters as much as the caption: the window and its processing windows find
// actions by it to switch them on and off.
QAction* TLogoAppForm::Action(const char* name, const QString& caption, const QKeySequence& key) {
  auto* a = new QAction(caption, this);
  a->setObjectName(name);
  if (!key.isEmpty()) a->setShortcut(key);
  return a;
}

void TLogoAppForm::BuildMenu() {
  auto menu = [this](const char* name, const char* caption) {
    QMenu* m = menuBar()->addMenu(QString::fromUtf8(caption));
    m->setObjectName(name);
    return m;
  };
  // An empty key string makes an empty key sequence, which Action leaves unset.
  auto add = [this](QMenu* m, const char* name, const char* caption, const char* key = "") {
    QAction* a = Action(name, QString::fromUtf8(caption), QKeySequence(QString::fromLatin1(key)));
    m->addAction(a);
    return a;
  };
  QMenu* file = menu("FileMenu", "&Файл");
  connect(add(file, "FileOpenItem", "&Открыть...", "Ctrl+O"), &QAction::triggered, this, &TLogoAppForm::OpenAction);
  connect(add(file, "ImportGlubMi", "Импорт глубины..."), &QAction::triggered, this, [this] {
    if (windows_) windows_->ImportDepth();
  });
  // Starts disabled because there is no depth to save; a successful stretch of the depth log
  // enables it.
  QAction* saveDepth = add(file, "FileSaveDepMi", "&Сохранить глубину...", "Ctrl+S");
  saveDepth->setEnabled(false);
  connect(saveDepth, &QAction::triggered, this, [this] {
    if (windows_) windows_->SaveDepth();
  });
  file->addSeparator();
  connect(add(file, "FileExitItem", "В&ыход", "Alt+X"), &QAction::triggered, this, &QWidget::close);

  QMenu* prib = menu("PribMenu", "П&рибор");
  connect(add(prib, "PribReadStat", "Считать состояние", "F8"), &QAction::triggered, this,
          &TLogoAppForm::ReadStateAction);
  connect(add(prib, "PribReadData", "Считать данные", "F9"), &QAction::triggered, this,
          &TLogoAppForm::ReadDataAction);
  connect(add(prib, "PribNastr", "&Настройка...", "Ctrl+N"), &QAction::triggered, this, &TLogoAppForm::SetupAction);
  prib->addSeparator();
  connect(add(prib, "PribTurnOffMi", "Выключить питание прибора..."), &QAction::triggered, this,
          &TLogoAppForm::PowerOffAction);
  connect(add(prib, "PriborHandStartMi", "Запустить измерения принудительно"), &QAction::triggered, this,
          &TLogoAppForm::ForcedStartAction);
  QAction* debug = add(prib, "DebugMi", "Отладка прибора...");
  connect(debug, &QAction::triggered, this, [this] { Exclusive([this] { ops_->DebugAction(); }); });
  prib->addSeparator();
  connect(add(prib, "ReadAllMemMi", "Прочесть память прибора..."), &QAction::triggered, this,
          &TLogoAppForm::ReadAllMemoryAction);

  QMenu* proc = menu("ProcMenu", "&Обработка");
  connect(add(proc, "ProcTbl", "&Таблица...", "Ctrl+T"), &QAction::triggered, this, &TLogoAppForm::TableAction);
  // The kind -1 keeps the orientation used last, while the two tool buttons pass 1 for vertical
  // and 0 for horizontal.
  connect(add(proc, "ProcGraph", "&График...", "Ctrl+G"), &QAction::triggered, this, [this] { GraphAction(-1); });
  proc->addSeparator();
  connect(add(proc, "ProcDataWell", "&Данные о скважине", "Ctrl+I"), &QAction::triggered, this,
          &TLogoAppForm::WellDocumentAction);

  QMenu* nastr = menu("NastrMenu", "&Настройка");
  connect(add(nastr, "NastrParams", "&Параметры..."), &QAction::triggered, this, &TLogoAppForm::ParamsAction);
  QAction* noTime = add(nastr, "NoTimeMi", "Не учитывать время прибора");
  noTime->setCheckable(true);
  connect(noTime, &QAction::toggled, this, &TLogoAppForm::NoTimeAction);

  QMenu* help = menu("HelpMenu", "&Помощь");
  connect(add(help, "HelpCont", "&Содержание", "F1"), &QAction::triggered, this, &TLogoAppForm::HelpContents);
  connect(add(help, "PriborHelp", "Прибор"), &QAction::triggered, this, [this] { HelpTopic(1); });
  help->addSeparator();
  connect(add(help, "AboutItem", "&О программе..."), &QAction::triggered, this, &TLogoAppForm::AboutAction);
}

void TLogoAppForm::BuildToolBar() {
  auto* bar = new QToolBar(this);
  bar->setObjectName("SpeedPanel");
  bar->setMovable(false);
  addToolBar(Qt::TopToolBarArea, bar);
  SpeedPanel_ = bar;
  // Flat image buttons with hints; a separator after each group.
  bar->setIconSize(QSize(24, 24));
  // The buttons have their own names and handlers and share no QAction with the menu, so enabling
  // or disabling a command has to reach both.
  struct Button {
    const char* name;
    const char* hint;
    const char* text;
    const char* image;
    std::function<void()> run;
  };
  const Button buttons[] = {
      {"OpenBtn", "Открыть файл данных", "Открыть", "open", [this] { OpenAction(); }},
      {"ExitBtn", "Выход из программы", "Выход", "exit", [this] { close(); }},
      {"ReadSBtn", "Прочитать состояние прибора", "Состояние", "read_state", [this] { ReadStateAction(); }},
      {"ReadDBtn", "Прочитать из прибора данные", "Данные", "read_data", [this] { ReadDataAction(); }},
      {"SetupPBtn", "Настроить режимы работы прибора", "Настройка", "setup_instrument", [this] { SetupAction(); }},
      {"VGraphBtn", "Вертикальный график", "Верт.", "graph_vertical", [this] { GraphAction(1); }},
      {"HGraphBtn", "Горизонтальный график", "Гориз.", "graph_horizontal", [this] { GraphAction(0); }},
      {"TableBtn", "Таблица", "Таблица", "table", [this] { TableAction(); }},
  };
  for (const Button& b : buttons) {
    auto* tb = new QToolButton(bar);
    tb->setObjectName(b.name);
    tb->setAutoRaise(true);  // flat
    tb->setIcon(ToolIcon(b.image));
    tb->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tb->setText(QString::fromUtf8(b.text));
    tb->setToolTip(QString::fromUtf8(b.hint));
    tb->setStatusTip(QString::fromUtf8(b.hint));
    tb->setToolTipDuration(9000);  // hints hide after 9 s
    connect(tb, &QToolButton::clicked, this, b.run);
    bar->addWidget(tb);
    if (std::string(b.name) == "ExitBtn" || std::string(b.name) == "SetupPBtn") bar->addSeparator();
  }
}

// The name is also the key to the label's caption. ApplyPanel uses the same lookup to reset the
// label, and the x given here decides which column LayoutPanels puts it in.
QLabel* TLogoAppForm::PanelLabel(QWidget* panel, const char* name, int x, int y, int w) {
  auto* l = new QLabel(ToQt(PanelFormCaption(name)), panel);
  l->setObjectName(name);
  l->setGeometry(x, y, w, 17);
  return l;
}

void TLogoAppForm::BuildPanels() {
  central_ = new QWidget(this);
  central_->setObjectName("ClientArea");
  setCentralWidget(central_);

  KSAlbl_ = new QLabel(QString::fromUtf8("Аппаратура: КВЕР-Б1/2/3"), central_);
  KSAlbl_->setObjectName("KSAlbl");
  KSAlbl_->setAlignment(Qt::AlignCenter);

  CharPnl_ = new QGroupBox(QString::fromUtf8("Характеристика прибора"), central_);
  CharPnl_->setObjectName("CharPnl");
  PanelLabel(CharPnl_, "nplbl", 8, 20);
  PanelLabel(CharPnl_, "vilbl", 8, 38);
  PanelLabel(CharPnl_, "dilbl", 8, 56);
  PanelLabel(CharPnl_, "oplbl", 8, 74, 280);
  PanelLabel(CharPnl_, "tdlbl", 300, 20);
  PanelLabel(CharPnl_, "ndlbl", 300, 38);
  PanelLabel(CharPnl_, "dplbl", 300, 56);
  PanelLabel(CharPnl_, "dtlbl", 300, 74);

  StatPnl_ = new QGroupBox(central_);
  StatPnl_->setObjectName("StatPnl");
  auto* title = new QLabel(QString::fromUtf8("Состояние прибора"), StatPnl_);
  title->setObjectName("Label2");
  title->setGeometry(8, 2, 200, 17);
  PanelLabel(StatPnl_, "zplbl", 8, 20, 280);
  // Hidden until a panel description lists the label as visible, like the instrument clock below.
  PanelLabel(StatPnl_, "BatVlbl", 8, 38)->setVisible(false);
  PanelLabel(StatPnl_, "vvlbl", 300, 20, 260);
  PanelLabel(StatPnl_, "PribCurTimelbl", 300, 38, 260)->setVisible(false);
  auto* flash = new QLabel(StatPnl_);
  flash->setObjectName("FlashStatelbl");
  flash->setGeometry(8, 54, 400, 17);

  InsLv_ = new QTreeWidget(StatPnl_);
  InsLv_->setObjectName("InsLv");
  InsLv_->setRootIsDecorated(false);
  InsLv_->setColumnCount(2);
  InsLv_->setHeaderLabels({QString::fromUtf8("№"), QString::fromUtf8("Инструкция прибору")});
  InsLv_->setColumnWidth(0, 30);
  // The instruction column fills what the number column leaves of the list's
  // inside, so no horizontal scroll bar shows for texts that fit.
  InsLv_->header()->setStretchLastSection(true);
  // Only the position is set here; LayoutPanels gives the list its size whenever the window is
  // resized.
  InsLv_->move(1, 72);
}

void TLogoAppForm::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName("StatusBar");
  const int widths[3] = {60, 450, 50};
  for (int i = 0; i < 3; ++i) {
    auto* l = new QLabel(bar);
    l->setObjectName(QString("StatusPanel%1").arg(i));
    l->setMinimumWidth(widths[i]);
    // The operation's 450 pixels are its width in a window of the designed
    // size; it may narrow so that the progress bar fits a smaller one.
    if (i == 1) l->setMinimumWidth(200);
    if (i == 0) {
      l->setText(QString::fromUtf8("Операция:"));
      // The caption keeps its colon whatever the font.
      l->setMinimumWidth(std::max(widths[i], l->sizeHint().width()));
    }
    // Only the middle panel has a stretch factor, so it takes the spare width and the outer two
    // keep theirs.
    bar->addWidget(l, i == 1 ? 1 : 0);
    statusPanels_.append(l);
  }
  progressPanel_ = new ProgressBarPanel(bar);
  bar->addPermanentWidget(progressPanel_);
}

void TLogoAppForm::LayoutPanels() {
  // The form's rules in its pixels: the state panel takes the window height
  // less 219 and the width less 8; the list fills it below its labels.
  const int w = width(), h = height();
  KSAlbl_->setGeometry(4, 2, std::max(0, w - 8), 18);
  CharPnl_->setGeometry(4, 22, std::max(0, w - 8), 98);
  const int statTop = 124;  // below the characteristics panel
  // A window 560 high gives a state panel of 341, and the list gets 341 - 72 = 269 of it. The
  // lower bounds keep sizes from turning negative in a very small window.
  StatPnl_->setGeometry(4, statTop, std::max(0, w - 8), std::max(80, h - 219));
  InsLv_->resize(std::max(0, StatPnl_->width() - 2), std::max(0, StatPnl_->height() - 72));
  for (QGroupBox* panel : {CharPnl_, StatPnl_}) {
    const auto labels = panel->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    int rightColumn = panel->width();
    for (QLabel* l : labels) {
      // A label at 200 or further right belongs to the right column, and the test must still hold
      // after the move because the next resize applies it again. In a panel 752 wide the two clock
      // labels move to 376 (one half) and the others to 451 (three fifths).
      if (!l->objectName().contains("lbl") || l->x() < 200) continue;
      const bool clock = l->objectName() == "vvlbl" || l->objectName() == "PribCurTimelbl";
      l->move(panel->width() * 3 / (clock ? 6 : 5), l->y());
      l->resize(std::max(40, panel->width() - l->x() - 6), l->height());
      rightColumn = std::min(rightColumn, l->x());
    }
    // The left column's labels reach up to the right column.
    for (QLabel* l : labels)
      if (l->objectName().contains("lbl") && l->x() < 200 && l->objectName() != "FlashStatelbl")
        l->resize(std::max(40, rightColumn - l->x() - 6), l->height());
  }
}

void TLogoAppForm::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  LayoutPanels();
}

void TLogoAppForm::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // Qt sends a show event each time the window is shown again, but the stored settings and the
  // start-up work apply only to the first.
  if (shownOnce_) return;
  shownOnce_ = true;
  findChild<QAction*>("DebugMi")->setVisible(params_.ExtStatus);
  // Checking the item fires NoTimeAction, which writes the same value back to the parameters.
  findChild<QAction*>("NoTimeMi")->setChecked(params_.NoTime);
  LayoutPanels();
  // Once the window has appeared: the named file, then the state reading.
  QTimer::singleShot(0, this, [this] { Exclusive([this] { RunStartup(); }); });
}

// Runs inside Exclusive. The state reading is only posted here, so it starts after this action has
// ended.
void TLogoAppForm::RunStartup() {
  bool opened = false;
  if (!startupFile_.empty()) opened = OpenDataFileNamed(startupFile_);
  // The state is read as the window's F8 would read it; it would discard the
  // named file, so it is left out when that opened.
  if (params_.AutoReadState && !opened) TriggerReadState();
}

void TLogoAppForm::closeEvent(QCloseEvent* e) {
  // Closing now would pull the window out from under the running action. The event is refused, and
  // EndBusy schedules RunDeferred, which calls close again.
  if (busy_ > 0) {
    // An action under way (a link set-up, a file being split) ends first: a
    // set-up is asked to stop, and the window closes when the action is done.
    context_.RequestCancel();
    e->ignore();
    closePending_ = true;
    return;
  }
  ws_->data.Table.reset();
  params_.WinS = isMaximized() ? 2 : isMinimized() ? 1 : 0;
  // The geometry is stored only in the normal state, so a window closed maximized leaves the last
  // normal position and size in the parameters.
  if (params_.WinS == 0) {
    params_.WinL = x();
    params_.WinT = y();
    params_.WinW = width();
    params_.WinH = height();
  }
  // The readers stop before the link they use is closed, and the views close last.
  ops_->ForcedAbort();
  ops_->CloseLink();
  if (windows_) windows_->CloseAll();
  e->accept();
}

// Qt first offers a key as a ShortcutOverride. Accepting it here makes the key arrive as a plain
// key press, so F8 pressed during a reading brings up the question instead of starting another
// action. The key press is swallowed if something was running and is passed on otherwise.
bool TLogoAppForm::eventFilter(QObject* watched, QEvent* e) {
  // The form previews key presses: a key pressed during instrument access
  // first asks whether to stop it.
  if (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) {
    auto* w = qobject_cast<QWidget*>(watched);
    // Only keys meant for this window count, and none while a modal dialog is open, so the
    // question's own keys work normally. The cancel pointer is set while a cancellable operation
    // such as a link set-up runs.
    if (w && w->window() == this && QApplication::activeModalWidget() == nullptr && ops_ &&
        (ops_->stateReader() || ops_->dataReader() || context_.cancel.load())) {
      if (e->type() == QEvent::KeyPress) {
        // While the question is open the readers' messages wait; a reading
        // that ends meanwhile closes it (there is nothing left to stop).
        ++busy_;
        // Tells event() that the question is open, so that a reading which ends meanwhile can
        // close it.
        askingAbort_ = true;
        const bool asked = ops_->AbortOnKey();
        askingAbort_ = false;
        EndBusy();
        if (asked) return true;
      }
      if (e->type() == QEvent::ShortcutOverride) {
        e->accept();  // deliver it as a key press, not as a short-cut
        return true;
      }
    }
  }
  return QMainWindow::eventFilter(watched, e);
}

bool TLogoAppForm::event(QEvent* e) {
  const int type = static_cast<int>(e->type());
  // Progress is handled at once and not queued through Exclusive, so the panels keep moving while
  // a dialog is open.
  if (type == kWmReaderProgress) {
    auto* r = static_cast<ReaderWindowEvent*>(e);
    ops_->ReaderProgress(r->kind, r->text, r->value);
    // The remaining time is estimated only for a data reading and only while its reader exists.
    if (const TPribMemReadTrd* reader = ops_->dataReader(); reader && r->kind == kDataReading)
      progressPanel_->SetRemainingMs(readingTime_.Update(pacer_.NowMs(), reader->BytesRead(), reader->TotalBytes()));
    return true;
  }
  if (type == kWmReaderFinished) {
    auto* r = static_cast<ReaderWindowEvent*>(e);
    // The question is closed before the end is handled. As busy_ is still raised by the key press,
    // the handling below is queued and runs once the question has returned.
    if (askingAbort_) CloseAbortQuestion();
    readingTime_.Reset();
    Exclusive([this, kind = r->kind, result = r->value] { ops_->ReaderFinished(kind, result); });
    return true;
  }
  if (type == kWmSaveReadData) {
    Exclusive([this] {
      // The processing commands become available only if the fresh reading was saved and taken
      // over by the data set.
      const bool ok = ops_->SaveReadData(params_.TempFile, params_.BankDir, ws_->Hooks());
      ws_->panelFromFile = false;
      EnableProcessing(ok);
    });
    return true;
  }
  if (e->type() == QEvent::StatusTip) {
    // The application hint goes to panel 1 while no instrument worker runs;
    // a reading's progress text wins.
    const bool working = ops_->stateReader() || ops_->dataReader() || context_.cancel.load() != nullptr;
    if (!working) statusPanels_[1]->setText(static_cast<QStatusTipEvent*>(e)->tip());
    return true;
  }
  return QMainWindow::event(e);
}

// Runs the action now or queues it behind the one in progress. If F9 arrives while the state
// action has a dialog open, the reading waits and starts after that action ends. A queued action
// outlives its caller's stack frame, so it must capture its arguments by value and never refer to
// locals.
void TLogoAppForm::Exclusive(std::function<void()> action) {
  if (busy_ > 0) {
    deferred_.push_back(std::move(action));
    return;
  }
  ++busy_;
  action();
  EndBusy();
}

void TLogoAppForm::EndBusy() {
  --busy_;
  // The zero timer lets the finished action's call stack unwind before the next one starts.
  if (busy_ == 0 && (closePending_ || !deferred_.empty())) QTimer::singleShot(0, this, [this] { RunDeferred(); });
}

void TLogoAppForm::RunDeferred() {
  // Another action may have started between the timer being set and firing. Nothing is lost,
  // because its own EndBusy schedules this again.
  if (busy_ > 0) return;
  if (closePending_) {
    closePending_ = false;
    deferred_.clear();  // nothing more runs in a window that closes
    close();
    return;
  }
  if (deferred_.empty()) return;
  // Takes one action per call, in order of arrival; the EndBusy inside Exclusive schedules the
  // next. It leaves the queue before it runs, since running it may add further entries.
  std::function<void()> next = std::move(deferred_.front());
  deferred_.pop_front();
  Exclusive(std::move(next));
}

// The question is recognized by its exact text, which must stay the same as the one AbortOnKey
// asks. Answering No leaves the reader alone, as it has already ended.
void TLogoAppForm::CloseAbortQuestion() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (box && box->isVisible() && box->text() == QString::fromUtf8("Прервать обращение к прибору"))
      box->done(QMessageBox::No);
  }
}

// Called on the reader thread. postEvent may be used from any thread, the event carries its own
// copy of the text, and Qt deletes it after delivery.
void TLogoAppForm::ReaderProgress(int kind, const std::string& text, int percent) {
  QCoreApplication::postEvent(this, new ReaderWindowEvent(kWmReaderProgress, kind, text, percent));
}

void TLogoAppForm::ReaderFinished(int kind, int result) {
  QCoreApplication::postEvent(this, new ReaderWindowEvent(kWmReaderFinished, kind, {}, result));
}

// Posted so that the save step runs from the event loop and not inside the handler that asked for
// it.
void TLogoAppForm::PostSaveReadData() {
  QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(kWmSaveReadData)));
}

// ReadStateAction goes through Exclusive, so a trigger from inside an action waits until that
// action is over.
void TLogoAppForm::TriggerReadState() {
  QTimer::singleShot(0, this, [this] { ReadStateAction(); });
}

void TLogoAppForm::ShowStatus(const std::string& text, int percent) { ops_->ShowStatus(text, percent); }

// The menu's action is its title in the menu bar, so both are switched. The lookups are used
// without a null check, so the names must match those given in BuildMenu and BuildToolBar.
void TLogoAppForm::EnableProcessing(bool on) {
  findChild<QMenu*>("ProcMenu")->setEnabled(on);
  findChild<QMenu*>("ProcMenu")->menuAction()->setEnabled(on);
  for (const char* name : {"VGraphBtn", "HGraphBtn", "TableBtn"}) findChild<QToolButton*>(name)->setEnabled(on);
}

void TLogoAppForm::EnableInstrumentActions(bool on) {
  for (const char* name : {"PribReadData", "PribReadStat", "FileOpenItem", "PribNastr", "PribTurnOffMi"})
    findChild<QAction*>(name)->setEnabled(on && (std::string(name) != "PribTurnOffMi" || ws_->panel.turnOffEnabled));
  for (const char* name : {"ReadDBtn", "ReadSBtn", "OpenBtn", "SetupPBtn"}) findChild<QToolButton*>(name)->setEnabled(on);
  // Turning the instrument actions back on doesn't by itself allow processing; there must be data
  // to process.
  EnableProcessing(on && ws_->HasProcessableData());
}

// Keeps the label's text up to the first colon and replaces the rest, so "A: 12" becomes "A: нет".
// The views close before the data they show is cleared.
void TLogoAppForm::ClearDataSet() {
  QLabel* np = findChild<QLabel*>("nplbl");
  np->setText(np->text().section(':', 0, 0) + QString::fromUtf8(": нет"));
  if (windows_) windows_->CloseAll();
  ws_->ClearDataSet();
}

void TLogoAppForm::ApplyPanel(const InstrumentPanel& p) {
  // Every label starts from its form caption: nothing of the instrument shown
  // before stays where this one has no value.
  for (QGroupBox* panel : {CharPnl_, StatPnl_})
    for (QLabel* l : panel->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
      const std::string name = FromQt(l->objectName());
      // The panel's title is no instrument value, so it keeps its text and loses only the hint.
      if (name == "Label2") {
        l->setToolTip({});
        continue;
      }
      l->setText(ToQt(PanelFormCaption(name)));
      l->setToolTip({});
    }
  KSAlbl_->setText(QString::fromUtf8("Аппаратура: КВЕР-Б1/2/3"));
  // Names without a matching label are ignored.
  for (const auto& [name, text] : p.labels)
    if (auto* l = findChild<QLabel*>(ToQt(name))) l->setText(ToQt(text));
  for (const auto& [name, hint] : p.hints)
    if (auto* l = findChild<QLabel*>(ToQt(name))) l->setToolTip(ToQt(hint));
  // Unlike the texts, visibility isn't reset first: a label missing from this list stays as the
  // previous panel left it.
  for (const auto& [name, shown] : p.visible)
    if (auto* l = findChild<QLabel*>(ToQt(name))) l->setVisible(shown);
  InsLv_->clear();
  InsLv_->headerItem()->setText(1, ToQt(p.listTitle));
  InsLv_->setEnabled(p.listEnabled);
  // Each new item belongs to the list it is built on, and clear() above deletes those of the
  // previous panel.
  for (const PanelItem& item : p.items) new QTreeWidgetItem(InsLv_, {ToQt(item.caption), ToQt(item.text)});
  ops_->WellheadGauge = p.wellheadGauge;
  findChild<QAction*>("PribTurnOffMi")->setEnabled(p.turnOffEnabled);
}

void TLogoAppForm::ShowInstrumentPanel() {
  ws_->panelFromFile = false;
  ws_->ShowPanel();
}

// The argument isn't used because the operations were built on ws_->data, the very data set
// cleared here.
void TLogoAppForm::DiscardDataSet(DataSet&) {
  // What showed the data set goes with it: the views, the file name in the
  // caption, the processing actions.
  if (windows_) windows_->CloseAll();
  ws_->ClearDataSet();
  ws_->data.DataFileName.clear();
  setWindowTitle(ToQt(kAppTitle));
  EnableProcessing(false);
}

InstrumentPort TLogoAppForm::ChosenPort() { return InstrumentPort{params_.PortName, params_.PortSerial}; }

// An operation that asks for the dialog already holds busy_, so ParamsAction would only queue it
// until the operation ended. Params opens it right away.
void TLogoAppForm::OpenParametersDialog() { Params(); }

void TLogoAppForm::OpenDebugDialog(int blockCount) { RunDebugDialog(this, blockCount, context_, services_); }

// Runs within an action, at start-up or from the open command, so busy_ is raised by hand:
// Exclusive would queue the work and could give no result. If opening fails, the old data set is
// already gone, and the window is left with the plain caption and no processing.
bool TLogoAppForm::OpenDataFileNamed(const std::string& path) {
  // The splitting hands window events on: while it runs no other action
  // starts (they wait), and the instrument actions are off.
  ++busy_;
  EnableInstrumentActions(false);
  ws_->data.DataFileName.clear();
  findChild<QAction*>("FileSaveDepMi")->setEnabled(false);
  ClearDataSet();
  const bool ok = ws_->OpenDataFile(path);
  setWindowTitle(ok ? ToQt(path + " — " + kAppTitle) : ToQt(kAppTitle));
  EnableInstrumentActions(true);
  // Comes after EnableInstrumentActions, which also sets the processing commands, so that the
  // result of the opening has the last word.
  EnableProcessing(ok);
  EndBusy();
  return ok;
}

void TLogoAppForm::OpenAction() {
  Exclusive([this] {
    // A running reading is stopped before the dialog appears, so it ends even if the user then
    // cancels.
    ops_->ForcedAbort();
    FileDialogResult r =
        services_.dialogs->Open(DataSet::OpenDialogRequest(params_.BankDir, params_.OpenFilterIndex));
    if (!r.accepted) return;
    params_.OpenFilterIndex = r.filterIndex;
    OpenDataFileNamed(r.fileName);
  });
}

void TLogoAppForm::ReadStateAction() { Exclusive([this] { ops_->ReadStateAction(); }); }
void TLogoAppForm::ReadDataAction() { Exclusive([this] { ops_->ReadDataAction(); }); }
void TLogoAppForm::ReadAllMemoryAction() { Exclusive([this] { ops_->ReadAllMemoryAction(); }); }
void TLogoAppForm::PowerOffAction() { Exclusive([this] { ops_->PowerOffAction(); }); }
void TLogoAppForm::ForcedStartAction() { Exclusive([this] { ops_->ForcedStartAction(); }); }

void TLogoAppForm::SetupAction() {
  Exclusive([this] { Setup(); });
}

// A missing identification only brings up advice, and the set-up goes on. What decides is the
// model of the current data set: anything but the second or third is turned down.
void TLogoAppForm::Setup() {
  ws_->data.Table.reset();
  const bool identified = context_.identified;
  if (!identified)
    services_.notifier->Show("Внимание !",
                             "Прибор не был правильно проинициализирован !\nРекомендуется выполнить его инициализацию, "
                             "прочитав состояние прибора:\n  меню 'Прибор->Считать состояние'.",
                             MsgIcon::Information);
  const int model = ws_->data.CurrentModel;
  if (model != ModelThird && model != ModelSecond) {
    services_.notifier->Show("Внимание !", "Настройка прибора неподдерживается", MsgIcon::Information);
  } else if (instructionList) {
    ws_->ShowPanel();  // loads the instrument's calibration table for the dialog
    // After programming, the state is read again so that the panel shows the instrument's new
    // settings. The reading is posted and waits until this action ends.
    if (instructionList(*ws_, identified)) TriggerReadState();
  }
  // The table was loaded just for the dialog, so it is released whether or not anything was
  // programmed.
  ws_->data.Table.reset();
}

void TLogoAppForm::GraphAction(int kind) {
  Exclusive([this, kind] { Graph(kind); });
}

void TLogoAppForm::Graph(int kind) {
  if (!ws_->HasProcessableData()) {
    services_.notifier->Beep(BeepKind::Exclamation);
    return;
  }
  // An open graph is only brought forward: nothing is calculated, and the requested orientation
  // isn't applied.
  if (windows_ && windows_->GraphShown()) {
    windows_->RaiseGraph();
    return;
  }
  if (!ws_->Calculate()) return;
  // The orientation reaches the graph through the parameters and is set only after a successful
  // calculation. Any other kind, such as -1 from the menu, leaves it alone.
  if (kind == 0) params_.GraphData.kind = GraphData::kHorizontal;
  if (kind == 1) params_.GraphData.kind = GraphData::kVertical;
  if (windows_) windows_->ShowGraph(*ws_, kind);
}

void TLogoAppForm::TableAction() {
  Exclusive([this] { Table(); });
}

void TLogoAppForm::Table() {
  if (!ws_->HasProcessableData()) {
    services_.notifier->Beep(BeepKind::Exclamation);
    return;
  }
  if (windows_ && windows_->TableShown()) {
    windows_->RaiseTable();
    return;
  }
  // When the graph is shown and this window isn't the active one, the request came from the graph
  // window. The table then takes the graph's visible range, and the calculation is skipped because
  // it would replace the channels under the graph.
  const bool useGraphRange = windows_ && windows_->GraphShown() && !isActiveWindow();
  if (!useGraphRange && !ws_->Calculate()) return;
  if (windows_) windows_->ShowTable(*ws_, useGraphRange);
}

void TLogoAppForm::WellDocumentAction() {
  const std::string& name = ws_->data.DataFileName;
  if (name.empty()) {
    services_.notifier->Beep(BeepKind::Error);
    return;
  }
  // The document lies beside the data file under the same name, so well.dat gets well.rtf. An
  // existing document is opened as it is; the template is copied only when there is none, so notes
  // already written are kept.
  const std::string document = WithFileExt(name, "rtf");
  const std::string templ = params_.RezDir + PathSeparator(NativePathStyle()) + "infotem.rtf";
  if (!QFileInfo::exists(ToQt(document)) && !CopyFileOver(templ, document)) {
    // The error code is fetched straight after the failed copy, before another system call can
    // change it.
    const uint32_t code = LastSystemError();
    services_.notifier->Show("Ошибка !",
                             "Невозможно создать файл " + document + "\nиз файла " + templ + "\nОшибка:" +
                                 SystemErrorText(code),
                             MsgIcon::Information);
    return;
  }
  if (!openDocument(document))
    services_.notifier->Show("Ошибка !", "Ошибка при попытке открыть документ " + document + "\n" +
                                             "Нет приложения, связанного с этим документом",
                             MsgIcon::Information);
}

void TLogoAppForm::ParamsAction() {
  Exclusive([this] { Params(); });
}

void TLogoAppForm::Params() {
  // The dialog is made once and kept, but its table columns are filled again on each opening
  // because the data set may have changed.
  if (!paramsDlg_) paramsDlg_ = new TParamsDlg(params_, context_, *services_.notifier, this);
  paramsDlg_->FillTableColumns(ws_->raw);
  paramsDlg_->exec();
}

void TLogoAppForm::NoTimeAction(bool checked) { params_.NoTime = checked; }

void TLogoAppForm::HelpContents() { ShowHelp(this, 0); }
void TLogoAppForm::HelpTopic(int topic) { ShowHelp(this, topic); }

void TLogoAppForm::AboutAction() {
  QMessageBox box(this);
  box.setObjectName("AboutBox");
  box.setWindowTitle(QString::fromUtf8("О программе"));
  box.setText(QString::fromUtf8("Кворвел для Windows\nОбработка данных автономных приборов КВЕР-Б1, КВЕР-Б2, КВЕР-Б3"));
  SetRussianButtonTexts(box);
  box.exec();
}

}  // namespace qv
