/*
 * Edits an instrument's instruction list and writes it into the instrument. One of the two Prepare
 * overloads must fill the dialog before Run shows it. list_ holds the data: the editing handlers
 * change it and call Refresh, which rebuilds the tree and the plan check from it and updates the
 * buttons. SetupClick runs the programming sequence inside the click handler, with this dialog as
 * its ProgrammingHost; meanwhile programming_ locks the controls and escape_ carries the user's
 * stop request from the key handlers to the sequence.
 */
#include "instrument/ui/prib_setup_dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "calibration/calibration_table.h"
#include "common/ui/help_window.h"
#include "common/ui/qt_services.h"
#include "instrument/mission_file.h"
#include "instrument/plan_check.h"
#include "instrument/ui/setup_ins_dlg.h"

namespace qv {

namespace {

constexpr int kHelpTopic = 400;
// The buttons depend partly on context_.identified, which is shared and sends this dialog no
// signal, so CheckButtons polls it at this interval.
constexpr int kCheckIntervalMs = 500;
const char* const kCaption = "Настройка режима работы прибора";
const char* const kMissionFilter = "Списки инструкций (*.plan)|*.plan|Все файлы (*.*)|*.*";

QString U(const char* s) { return QString::fromUtf8(s); }

// Auto-default is switched off because Qt would otherwise let a focused button take over Enter
// from OKBtn, the dialog's default button.
QPushButton* Button(QWidget* parent, const char* name, const QString& text) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setAutoDefault(false);
  return b;
}

}  // namespace

TPribSetupDlg::TPribSetupDlg(InstrumentContext& context, Services services, std::function<bool()> reinitialise,
                             QWidget* parent)
    : QDialog(parent), context_(context), services_(services), reinitialise_(std::move(reinitialise)) {
  setObjectName("TPribSetupDlg");
  setWindowTitle(U(kCaption));
  // The editor has two owners, the unique_ptr and the Qt parent. The pointer is destroyed first,
  // as a member, and the editor then leaves the parent's child list, so it is not deleted twice.
  editor_ = std::make_unique<TSetupInsDlg>(*services_.notifier, this);

  auto* root = new QVBoxLayout(this);
  auto* group = new QGroupBox(U(" Инструкции прибору: "), this);
  group->setObjectName("InsGb");
  auto* gl = new QHBoxLayout(group);
  auto* left = new QVBoxLayout;
  InsLv = new QTreeWidget(group);
  InsLv->setObjectName("InsLv");
  InsLv->setRootIsDecorated(false);
  InsLv->setColumnCount(2);
  InsLv->setHeaderLabels({U("№"), U("Инструкция")});
  InsLv->setColumnWidth(0, 25);
  InsLv->header()->setStretchLastSection(true);
  InsLv->setEditTriggers(QAbstractItemView::NoEditTriggers);
  InsLv->setMinimumSize(560, 180);
  left->addWidget(InsLv, 3);
  INumlbl = new QLabel(group);
  INumlbl->setObjectName("INumlbl");
  left->addWidget(INumlbl);
  auto* planTitle = new QLabel(U("Проверка списка инструкций:"), group);
  planTitle->setObjectName("PlanTitlelbl");
  left->addWidget(planTitle);
  PlanMe = new QPlainTextEdit(group);
  PlanMe->setObjectName("PlanMe");
  PlanMe->setReadOnly(true);
  PlanMe->setMinimumHeight(130);
  left->addWidget(PlanMe, 2);
  gl->addLayout(left, 1);

  auto* right = new QVBoxLayout;
  AddBtn = Button(group, "AddBtn", U("Добавить..."));
  DelBtn = Button(group, "DelBtn", U("Удалить"));
  EditBtn = Button(group, "EditBtn", U("Изменить..."));
  UpBtn = Button(group, "UpBtn", U("↑"));
  DnBtn = Button(group, "DnBtn", U("↓"));
  SaveListBtn = Button(group, "SaveListBtn", U("Сохранить список..."));
  LoadListBtn = Button(group, "LoadListBtn", U("Загрузить список..."));
  for (QPushButton* b : {AddBtn, DelBtn, EditBtn}) right->addWidget(b);
  auto* arrows = new QHBoxLayout;
  arrows->addWidget(UpBtn);
  arrows->addWidget(DnBtn);
  right->addLayout(arrows);
  right->addStretch(1);
  right->addWidget(SaveListBtn);
  right->addWidget(LoadListBtn);
  gl->addLayout(right);
  root->addWidget(group, 1);

  auto* bottom = new QHBoxLayout;
  SetupBtn = Button(this, "SetupBtn", U("Запрограммировать прибор"));
  OKBtn = Button(this, "OKBtn", U("Закрыть"));
  OKBtn->setDefault(true);
  HelpBtn = Button(this, "HelpBtn", U("Помошь"));
  bottom->addWidget(SetupBtn);
  bottom->addStretch(1);
  bottom->addWidget(OKBtn);
  bottom->addWidget(HelpBtn);
  root->addLayout(bottom);

  connect(AddBtn, &QPushButton::clicked, this, &TPribSetupDlg::AddClick);
  connect(DelBtn, &QPushButton::clicked, this, &TPribSetupDlg::DelClick);
  connect(EditBtn, &QPushButton::clicked, this, &TPribSetupDlg::EditClick);
  connect(UpBtn, &QPushButton::clicked, this, &TPribSetupDlg::UpClick);
  connect(DnBtn, &QPushButton::clicked, this, &TPribSetupDlg::DnClick);
  connect(SetupBtn, &QPushButton::clicked, this, &TPribSetupDlg::SetupClick);
  connect(SaveListBtn, &QPushButton::clicked, this, &TPribSetupDlg::SaveListClick);
  connect(LoadListBtn, &QPushButton::clicked, this, &TPribSetupDlg::LoadListClick);
  connect(OKBtn, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
  connect(HelpBtn, &QPushButton::clicked, this, [this] { ShowHelp(this, kHelpTopic); });
  // Mirrors the tree's selection into list_.selected, with -1 for no selection. Row numbers serve
  // as list indexes because Refresh adds one top-level row per instruction, in order.
  connect(InsLv, &QTreeWidget::itemSelectionChanged, this, [this] {
    const QList<QTreeWidgetItem*> sel = InsLv->selectedItems();
    list_.selected = sel.isEmpty() ? -1 : InsLv->indexOfTopLevelItem(sel.front());
    CheckButtons();
  });
  connect(InsLv, &QTreeWidget::itemDoubleClicked, this, [this] { EditClick(); });

  CheckTmr = new QTimer(this);
  CheckTmr->setObjectName("CheckTmr");
  CheckTmr->setInterval(kCheckIntervalMs);
  connect(CheckTmr, &QTimer::timeout, this, &TPribSetupDlg::CheckButtons);
  resize(820, 520);
}

// A dialog destroyed while still shown no longer gets its own hideEvent, so the application-wide
// filter is taken off here too. Removing a filter that is not installed does nothing.
TPribSetupDlg::~TPribSetupDlg() { qApp->removeEventFilter(this); }

// id is copied but table is kept as a bare pointer, so the table must stay alive until the next
// Prepare or the end of the dialog's use. The controls are shown again explicitly because an
// earlier second-model Prepare may have hidden them.
void TPribSetupDlg::Prepare(const InstrumentStatus& status, const InstrumentId& id, const CTable* table) {
  id_ = id;
  table_ = table;
  list_ = InstructionList::Third(status, id);
  SaveListBtn->setVisible(true);
  LoadListBtn->setVisible(true);
  PlanMe->setVisible(true);
  findChild<QLabel*>("PlanTitlelbl")->setVisible(true);
  Refresh();
}

void TPribSetupDlg::Prepare(const SecondModelStatus& status, const SecondModelId& id) {
  secondId_ = id;
  table_ = nullptr;
  list_ = InstructionList::Second(status);
  // Mission files and the plan check speak of the third model's instructions.
  SaveListBtn->setVisible(false);
  LoadListBtn->setVisible(false);
  PlanMe->setVisible(false);
  findChild<QLabel*>("PlanTitlelbl")->setVisible(false);
  Refresh();
}

// The answer comes from Programmed and not from the result of exec, since simply closing the
// dialog also ends with Accepted.
bool TPribSetupDlg::Run() {
  Programmed = false;
  exec();
  return Programmed;
}

void TPribSetupDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Installed on the application, the filter sees keys bound for any control before that control
  // does. It stays on only while the dialog is shown.
  qApp->installEventFilter(this);
  CheckTmr->start();
}

void TPribSetupDlg::hideEvent(QHideEvent* e) {
  CheckTmr->stop();
  qApp->removeEventFilter(this);
  QDialog::hideEvent(e);
}

std::string TPribSetupDlg::Suffix(int number) const { return std::string(" ") + "№" + std::to_string(number); }

void TPribSetupDlg::Beep(std::optional<BeepKind> kind) {
  if (kind) services_.notifier->Beep(*kind);
}

void TPribSetupDlg::Refresh() {
  // Clearing the tree fires the selection handler, which sets list_.selected to -1. The index is
  // saved first and put back before HasSelection is asked.
  const int selected = list_.selected;
  InsLv->clear();
  for (const ListItem& item : list_.Items()) new QTreeWidgetItem(InsLv, {ToQt(item.caption), ToQt(item.text)});
  list_.selected = selected;
  if (list_.HasSelection()) {
    QTreeWidgetItem* item = InsLv->topLevelItem(selected);
    InsLv->setCurrentItem(item);
    item->setSelected(true);
  }
  RefreshPlan();
  CheckButtons();
}

// A table that is loaded but has an error counts as not calibrated, the same as no table.
PlanCheck TPribSetupDlg::Check() const {
  PlanOptions options;
  options.askedRing = list_.askedRing;
  options.calibrated = table_ != nullptr && !table_->HasError();
  return CheckPlan(list_.thirdList, id_, options);
}

void TPribSetupDlg::RefreshPlan() {
  // id_ and thirdList are filled for the third model only, so there is nothing to check here for
  // the second.
  if (list_.secondModel()) return;
  QStringList lines;
  for (const std::string& line : Check().Lines()) lines << ToQt(line);
  PlanMe->setPlainText(lines.join('\n'));
}

// Derives every button state afresh from list_, context_ and programming_, so it can be called at
// any moment, by the timer as well as after a change.
void TPribSetupDlg::CheckButtons() {
  const bool items = list_.ItemButtonsEnabled();
  for (QPushButton* b : {DelBtn, EditBtn, UpBtn, DnBtn}) b->setEnabled(items && !programming_);
  INumlbl->setText(ToQt(list_.SelectionText()));
  INumlbl->setVisible(list_.HasSelection());
  SetupBtn->setEnabled(list_.SetupEnabled(context_.identified) && !programming_);
  AddBtn->setEnabled(!programming_);
  OKBtn->setEnabled(!programming_);
  SaveListBtn->setEnabled(!programming_ && !list_.empty());
  LoadListBtn->setEnabled(!programming_);
}

// Reached from the button and from the Insert key. The list changes only after the editor returns
// true, so cancelling leaves it as it was.
void TPribSetupDlg::AddClick() {
  if (programming_) return;
  if (auto beep = list_.CanAdd()) {
    Beep(beep);
    return;
  }
  // The new instruction's number counts from 1: with three instructions in the list the editor's
  // title ends in №4.
  const std::string suffix = Suffix(list_.size() + 1);
  if (list_.secondModel()) {
    if (!editor_->Edit(list_.AddStartSecond(), secondId_, suffix)) return;
    list_.Append(editor_->secondRecord());
  } else {
    if (!editor_->Edit(list_.AddStartThird(), id_, suffix)) return;
    list_.Append(editor_->record(), id_.memoryMode == kMemoryRing);
  }
  Refresh();
}

// Also runs on a double click. The beep and the refusal are separate results of CanEdit: only
// nothing ends the call, and it must be tested before list_.selected is used as an index below.
void TPribSetupDlg::EditClick() {
  if (programming_) return;
  bool nothing = false;
  const auto beep = list_.CanEdit(&nothing);
  Beep(beep);
  if (nothing) return;
  const std::string suffix = Suffix(list_.selected + 1);
  if (list_.secondModel()) {
    if (!editor_->Edit(list_.secondList[static_cast<size_t>(list_.selected)], secondId_, suffix)) return;
    list_.Replace(editor_->secondRecord());
  } else {
    if (!editor_->Edit(list_.thirdList[static_cast<size_t>(list_.selected)], id_, suffix)) return;
    list_.Replace(editor_->record(), id_.memoryMode == kMemoryRing);
  }
  Refresh();
}

// Delete and Move update the selection inside list_ as well; Refresh then shows whichever row
// list_ has selected.
void TPribSetupDlg::DelClick() {
  Beep(list_.Delete());
  Refresh();
}

void TPribSetupDlg::UpClick() {
  Beep(list_.Move(-1));
  Refresh();
}

void TPribSetupDlg::DnClick() {
  Beep(list_.Move(+1));
  Refresh();
}

// Programs the instrument after two possible questions, about the memory-full order and about plan
// problems. It returns only when the sequence has ended, and events are handled in between.
void TPribSetupDlg::SetupClick() {
  if (programming_ || list_.empty()) return;
  Notifier& notifier = *services_.notifier;
  if (!ConfirmMemoryFullOrder(list_.Flags(), notifier)) return;
  // Set before CheckButtons so that the buttons go grey at once, and before the sequence, which
  // lets user input through.
  programming_ = true;
  Programmed = false;
  CheckButtons();
  // Unlocks the dialog on each way out below: refusal, a No answer, or the end of the sequence.
  struct Done {
    TPribSetupDlg* d;
    ~Done() {
      d->programming_ = false;
      d->CheckButtons();
    }
  } done{this};

  if (list_.secondModel()) {
    RefuseSecondModelProgramming(notifier);
    return;
  }
  const PlanCheck check = Check();
  // Problems found by the plan check do not forbid programming; they are listed and the user
  // decides.
  if (!check.problems.empty()) {
    std::string text = "Проверка списка инструкций:";
    for (const std::string& p : check.problems) text += "\n" + p;
    text += "\n\nПродолжить программирование прибора ?";
    if (notifier.Show("Внимание !", text, MsgIcon::Question, MsgButtons::YesNo) != MsgAnswer::Yes) return;
  }
  // Forgets an Escape left over from an earlier run, which would otherwise stop this one at its
  // first EscapePressed.
  escape_ = false;
  const ProgrammingResult r =
      ProgramInstrument(list_.thirdList, id_, table_, context_, services_, *this, FromQt(windowTitle()));
  if (r.kind == ProgrammingResult::Programmed) Programmed = true;
  // programming_ is still true here, so reject would do nothing; QDialog::done closes the dialog
  // regardless. Programmed stays false, and Run reports that.
  if (r.kind == ProgrammingResult::NotIdentified) QDialog::done(QDialog::Rejected);
}

void TPribSetupDlg::SaveListClick() {
  if (list_.secondModel() || list_.empty()) return;
  FileDialogRequest req;
  req.title = "Сохранить список инструкций";
  req.filter = kMissionFilter;
  req.defaultExt = "plan";
  req.options = kOverwritePrompt | kHideReadOnly | kPathMustExist;
  const FileDialogResult r = services_.dialogs->Save(req);
  if (!r.accepted) return;
  std::string error;
  if (!WriteMissionFile(r.fileName, WriteMissionText(list_.thirdList, id_), &error))
    services_.notifier->Show("Ошибка", error, MsgIcon::Warning);
}

// The file is read completely before list_ is touched, so a failed load leaves the present list
// unchanged.
void TPribSetupDlg::LoadListClick() {
  if (list_.secondModel() || programming_) return;
  FileDialogRequest req;
  req.title = "Загрузить список инструкций";
  req.filter = kMissionFilter;
  req.defaultExt = "plan";
  req.options = kFileMustExist | kHideReadOnly;
  const FileDialogResult r = services_.dialogs->Open(req);
  if (!r.accepted) return;
  const MissionLoad load = ReadMissionFile(r.fileName, id_);
  if (!load.ok) {
    services_.notifier->Show("Ошибка", load.error, MsgIcon::Warning);
    return;
  }
  list_.SetThird(load.list, load.askedRing);
  Refresh();
}

bool TPribSetupDlg::eventFilter(QObject* watched, QEvent* e) {
  // The dialog sees keys before its controls: Insert adds anywhere in it,
  // Escape during programming stops the sequence.
  if (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) {
    // The watched object may be something other than a widget, which gives null. The window test
    // leaves out the instruction editor and message boxes, which are windows of their own.
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && w->window() == this) {
      const int key = static_cast<QKeyEvent*>(e)->key();
      if (key == Qt::Key_Escape && programming_) {
        // Qt may send a ShortcutOverride before the KeyPress. Both are swallowed, but only the
        // real press counts as a stop request.
        if (e->type() == QEvent::KeyPress) escape_ = true;
        e->accept();
        return true;
      }
      // Reacting to KeyPress alone keeps one press of Insert from opening the editor twice.
      if (key == Qt::Key_Insert && e->type() == QEvent::KeyPress && !programming_) {
        AddClick();
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, e);
}

void TPribSetupDlg::keyPressEvent(QKeyEvent* e) {
  // While programming, no key gets through to QDialog, whose own handling of Escape and Enter
  // would close the dialog or press a button.
  if (programming_) {
    if (e->key() == Qt::Key_Escape) escape_ = true;
    e->accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

// The close button is the cancel button and closes with OK; nothing closes
// the dialog while it programs.
void TPribSetupDlg::reject() {
  // The window's close button and QDialog's Escape handling both end in reject, so returning here
  // keeps the dialog open for either.
  if (programming_) return;
  done(QDialog::Accepted);
}

// Without a callback this reports failure, as if no instrument had been identified.
bool TPribSetupDlg::Reinitialise() { return reinitialise_ && reinitialise_(); }

// The sequence occupies the GUI thread, so a waiting key press reaches eventFilter only when
// events are processed here. Other input is delivered too, which is why handlers test
// programming_.
bool TPribSetupDlg::EscapePressed() {
  QCoreApplication::processEvents();
  return escape_;
}

// Lets the new title be drawn but holds back user input, which stays queued until EscapePressed
// processes it.
void TPribSetupDlg::Caption(const std::string& text) {
  setWindowTitle(ToQt(text));
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace qv
