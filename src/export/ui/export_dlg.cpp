/*
 * Lets the user set up a LAS export and runs it, keeping the choices in the shared parameters.
 * SetInputs must come before the dialog is shown: it prepares setup_, fills both pages and ends by
 * choosing the index type, which in turn fills the step list and the range fields. Edits of
 * channel rows go into the parameters as they are made and once more before an export or on
 * closing. Three flags steer the handlers: filling_ mutes them while the code fills the widgets,
 * exporting_ turns closing into cancelling, and cancelled_ carries that request to the running
 * export.
 */
#include "export/ui/export_dlg.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/ui/help_window.h"
#include "depth/depth_channels.h"
#include "export/las_export_choices.h"
#include "settings/settings.h"

namespace qv {

namespace {

// The returned item has no owner until setItem hands it to a table.
QTableWidgetItem* Cell(const std::string& text, bool editable) {
  auto* item = new QTableWidgetItem(ToQt(text));
  if (!editable) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  return item;
}

// A cell that never got an item reads as empty text, so callers need no null check.
QString CellText(QTableWidget* t, int row, int col) {
  QTableWidgetItem* item = t->item(row, col);
  return item ? item->text() : QString();
}

}  // namespace

// Keeps a reference to params and writes the user's choices into it, so params must outlive the
// dialog. Only the fixed parts are built here; values, channel rows, steps and ranges wait for
// SetInputs.
TExportDlg::TExportDlg(CXQVLparams& params, QWidget* parent) : QDialog(parent), params_(params) {
  setObjectName("TExportDlg");
  setWindowTitle(QString::fromUtf8("Экспорт в LAS 2.0"));
  qtNotifier_ = std::make_unique<QtNotifier>(this);
  notifier_ = qtNotifier_.get();

  pages_ = new QTabWidget(this);
  pages_->setObjectName("PageCtrl");
  header_ = new QTableWidget(static_cast<int>(kLasWellRows.size()), 2, this);
  header_->setObjectName("HeaderSg");
  header_->setHorizontalHeaderLabels({QString::fromUtf8("Поле в шапке"), QString::fromUtf8("Значение")});
  header_->verticalHeader()->hide();
  header_->verticalHeader()->setDefaultSectionSize(kRowHeight);
  header_->setWordWrap(false);
  header_->horizontalHeader()->setStretchLastSection(true);
  for (int r = 0; r < static_cast<int>(kLasWellRows.size()); ++r) header_->setItem(r, 0, Cell(kLasWellRows[r], false));
  header_->resizeColumnToContents(0);
  header_->setColumnWidth(0, header_->columnWidth(0) + 8);
  pages_->addTab(header_, QString::fromUtf8("Шапка для LAS"));

  channels_ = new QTableWidget(0, 4, this);
  channels_->setObjectName("ChanSg");
  channels_->setHorizontalHeaderLabels(
      {QString(), QString::fromUtf8("Канал"), QString::fromUtf8("Комментарий в LAS"), QString::fromUtf8("Точка записи, м")});
  channels_->verticalHeader()->hide();
  channels_->verticalHeader()->setDefaultSectionSize(kRowHeight);
  channels_->horizontalHeader()->setMinimumSectionSize(16);
  channels_->setWordWrap(false);
  pages_->addTab(channels_, QString::fromUtf8(" Информация о каналах "));
  // cellChanged also fires when the code itself sets a cell, which is why SetInputs raises
  // filling_ and ChannelCellChanged blocks signals around its own rewrite.
  connect(channels_, &QTableWidget::cellChanged, this, &TExportDlg::ChannelCellChanged);

  type_ = new QComboBox(this);
  type_->setObjectName("TypeCb");
  // The order must agree with kLasByTime and kLasByDepth, because the box's index is compared with
  // them directly. The entries are added before the signal is connected, so TypeChanged does not
  // run before there is a setup to read.
  type_->addItems({QString::fromUtf8("по времени"), QString::fromUtf8("по глубине")});
  step_ = new QComboBox(this);
  step_->setObjectName("StepCb");
  startLabel_ = new QLabel(this);
  startLabel_->setObjectName("Startlbl");
  endLabel_ = new QLabel(this);
  endLabel_->setObjectName("Endlbl");
  start_ = new QLineEdit(this);
  start_->setObjectName("StartEd");
  start_->setReadOnly(true);
  end_ = new QLineEdit(this);
  end_->setObjectName("EndEd");
  end_->setReadOnly(true);
  marks_ = new QCheckBox(QString::fromUtf8("Экспортировать информацию о магнитных метках"), this);
  marks_->setObjectName("MarksCb");
  points_ = new QCheckBox(QString::fromUtf8("Учитывать точки записи каналов при экспорте"), this);
  points_->setObjectName("RecPointsCb");
  connect(type_, &QComboBox::currentIndexChanged, this, &TExportDlg::TypeChanged);
  connect(step_, &QComboBox::currentIndexChanged, this, &TExportDlg::StepChanged);

  progressLabel_ = new QLabel(QString::fromUtf8("Преобразование"), this);
  progressLabel_->setObjectName("Progresslbl");
  progress_ = new QProgressBar(this);
  progress_->setObjectName("ProgressPb");
  progress_->setRange(0, 100);
  progressLabel_->hide();
  progress_->hide();

  execute_ = new QPushButton(QString::fromUtf8("&Выполнить"), this);
  execute_->setObjectName("ExecBtn");
  close_ = new QPushButton(QString::fromUtf8("&Закрыть"), this);
  close_->setObjectName("CloseBtn");
  help_ = new QPushButton(QString::fromUtf8("&Помощь"), this);
  help_->setObjectName("HelpBtn");
  // Push buttons in a QDialog are auto-default unless told otherwise; without these calls Enter in
  // a field could press one of them and start an export or close the dialog.
  execute_->setAutoDefault(false);
  close_->setAutoDefault(false);
  help_->setAutoDefault(false);
  connect(execute_, &QPushButton::clicked, this, &TExportDlg::ExecuteAction);
  connect(close_, &QPushButton::clicked, this, &TExportDlg::CloseAction);
  connect(help_, &QPushButton::clicked, this, [this] { ShowHelp(this, kHelpContext); });

  auto* choice = new QGridLayout;
  choice->addWidget(new QLabel(QString::fromUtf8("Экспорт"), this), 0, 0);
  choice->addWidget(type_, 0, 1);
  choice->addWidget(new QLabel(QString::fromUtf8("Шаг"), this), 0, 2);
  choice->addWidget(step_, 0, 3);
  choice->addWidget(startLabel_, 1, 0, 1, 2);
  choice->addWidget(start_, 1, 2, 1, 2);
  choice->addWidget(endLabel_, 2, 0, 1, 2);
  choice->addWidget(end_, 2, 2, 1, 2);
  choice->setColumnStretch(1, 1);
  choice->setColumnStretch(3, 1);
  auto* progressRow = new QHBoxLayout;
  progressRow->addWidget(progressLabel_);
  progressRow->addWidget(progress_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(execute_);
  buttons->addWidget(close_);
  buttons->addWidget(help_);
  auto* all = new QVBoxLayout(this);
  all->addWidget(pages_, 1);
  all->addLayout(choice);
  all->addWidget(marks_);
  all->addWidget(points_);
  all->addLayout(progressRow);
  all->addLayout(buttons);
  resize(460, 470);
}

TExportDlg::~TExportDlg() = default;

// The notifier stays the caller's and must live as long as it is used here; null goes back to the
// dialog's own message boxes.
void TExportDlg::SetNotifier(Notifier* notifier) { notifier_ = notifier ? notifier : qtNotifier_.get(); }

// Prepare runs first because the channel rows, the marks box and the range texts are all read from
// setup_. Its result, whether an export by depth is possible, decides the caption and whether the
// type can be changed.
void TExportDlg::SetInputs(const LasSource& source, const std::string& path) {
  path_ = path;
  filling_ = true;
  const bool byDepth = setup_.Prepare(source, params_, *notifier_);

  const auto well = LasWellValues(params_);
  for (int r = 0; r < static_cast<int>(well.size()); ++r) header_->setItem(r, 1, Cell(well[static_cast<size_t>(r)], true));

  const std::vector<LasChannelRow> rows = LasChannelRows(setup_, params_);
  channels_->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const LasChannelRow& row = rows[static_cast<size_t>(r)];
    channels_->setItem(r, 0, Cell(row.number, false));
    channels_->setItem(r, 1, Cell(row.caption, false));
    channels_->setItem(r, 2, Cell(row.comment, true));
    // The recording point can be edited only in rows that have one; ChannelCellChanged looks at
    // this same flag before it rewrites the cell.
    channels_->setItem(r, 3, Cell(row.recordPoint, row.hasRecordPoint));
  }
  // The designed widths, wider where this font needs more for a caption or
  // a channel's name.
  for (int c = 0; c < 4; ++c) {
    // Comments do not widen their column, however long they are; the other three grow to their
    // widest text. A need of 80 pixels in column 1 beats the designed 64, a need of 50 leaves it
    // at 64.
    const int needed = c == 2 ? 0 : ChannelColumnNeeds(c);
    channels_->setColumnWidth(c, std::max(kChannelColumnWidths[c], needed));
  }

  // The marks box only with a mark curve (and cleared without one).
  const bool hasMarks = setup_.params.markCurve >= 0;
  marks_->setEnabled(hasMarks);
  marks_->setChecked(hasMarks && params_.LasMarks);
  points_->setChecked(params_.LasRecordPoints);

  setWindowTitle(ToQt(LasDialogCaption(byDepth)));
  type_->setEnabled(byDepth);
  // Must be cleared before the type is chosen below, or TypeChanged would return at once and leave
  // the steps and the range empty.
  filling_ = false;
  // A stored step below zero selects export by time even when depth is available.
  const int type = byDepth && params_.LasStep >= 0 ? kLasByDepth : kLasByTime;
  // setCurrentIndex sends no signal when the index stays the same, so in that case the handler is
  // called directly.
  if (type_->currentIndex() == type) TypeChanged(type);
  else type_->setCurrentIndex(type);
}

// The widest of the caption plus 14 pixels and each cell text plus 10, each measured in its own
// font. It reads the cells, so the rows must be filled first.
int TExportDlg::ChannelColumnNeeds(int col) const {
  const QFontMetrics cells(channels_->font()), captions(channels_->horizontalHeader()->font());
  int w = 0;
  if (QTableWidgetItem* h = channels_->horizontalHeaderItem(col)) w = captions.horizontalAdvance(h->text()) + 14;
  for (int r = 0; r < channels_->rowCount(); ++r) w = std::max(w, cells.horizontalAdvance(CellText(channels_, r, col)) + 10);
  return w;
}

bool TExportDlg::ByDepth() const { return type_->currentIndex() == kLasByDepth; }

// Rebuilds all that depends on the index type. The list is made from the stored step, and the step
// chosen in it is then stored back, so LasStep fits the new type even if the user never touches
// the step box.
void TExportDlg::TypeChanged(int index) {
  if (filling_ || index < 0) return;
  const bool byDepth = index == kLasByDepth;
  const LasStepList steps = LasSteps(byDepth, params_.LasStep);
  {
    // Without the blocker the first addItem would make entry 0 current and StepChanged would store
    // it over the user's step.
    const QSignalBlocker block(step_);
    step_->clear();
    for (const std::string& e : steps.entries) step_->addItem(ToQt(e));
    step_->setCurrentIndex(steps.chosen);
  }
  params_.LasStep = LasStepValue(byDepth, steps.chosen);
  startLabel_->setText(ToQt(LasRangeLabel(byDepth, true)));
  endLabel_->setText(ToQt(LasRangeLabel(byDepth, false)));
  start_->setText(ToQt(LasRangeText(setup_, byDepth, true)));
  end_->setText(ToQt(LasRangeText(setup_, byDepth, false)));
  points_->setVisible(byDepth);
}

void TExportDlg::StepChanged(int index) {
  // An index of -1 means that nothing is selected and leaves the stored step alone.
  if (index >= 0) params_.LasStep = LasStepValue(ByDepth(), index);
}

// Stores comment and recording point together, whichever of the two was edited, then shows the
// recording point in the form StoreLasChannelRow returned. The blocker keeps that setText from
// calling this handler again.
void TExportDlg::ChannelCellChanged(int row, int col) {
  if (filling_ || (col != 2 && col != 3)) return;
  const std::string rewritten = StoreLasChannelRow(setup_, row, FromQt(CellText(channels_, row, 2)),
                                                   FromQt(CellText(channels_, row, 3)), params_);
  if (col == 3 && channels_->item(row, 3) && channels_->item(row, 3)->flags() & Qt::ItemIsEditable) {
    const QSignalBlocker block(channels_);
    channels_->item(row, 3)->setText(ToQt(rewritten));
  }
}

void TExportDlg::StoreChannelRows() {
  // An edit still open is taken first.
  if (QWidget* editor = QApplication::focusWidget(); editor && channels_->isAncestorOf(editor))
    channels_->setFocus();
  // One call per row is enough, since each call stores both editable cells.
  for (int r = 0; r < channels_->rowCount(); ++r) ChannelCellChanged(r, 3);
}

// The rows are stored before the comments are collected, so an edit still open in the grid is part
// of the export. The guard at the top refuses a second run while one is in progress.
void TExportDlg::ExecuteAction() {
  if (exporting_) return;
  StoreChannelRows();
  params_.LasMarks = marks_->isChecked();
  params_.LasRecordPoints = points_->isChecked();
  LasRunChoice choice;
  choice.byDepth = ByDepth();
  // Stops at the shorter of the grid and the array, so a difference in size cannot write past
  // wellValues.
  for (int r = 0; r < header_->rowCount() && r < static_cast<int>(choice.wellValues.size()); ++r)
    choice.wellValues[static_cast<size_t>(r)] = FromQt(CellText(header_, r, 1));
  for (int r = 0; r < channels_->rowCount(); ++r) choice.comments.push_back(FromQt(CellText(channels_, r, 2)));

  exporting_ = true;
  cancelled_ = false;
  execute_->setEnabled(false);
  help_->setEnabled(false);
  close_->setText(QString::fromUtf8("Отменить"));
  progress_->setValue(0);
  progressLabel_->show();
  progress_->show();

  LasProgress progress;
  progress.position = [this](int percent) { progress_->setValue(percent); };
  // Asked while RunLasExport is still on the stack; CloseAction sets the flag if a click gets
  // through in the meantime.
  progress.cancelled = [this] { return cancelled_; };
  Services services{notifier_, nullptr, nullptr, &pacer_};
  RunLasExport(setup_, choice, path_, params_, services, progress);

  // Runs after a finished and after a stopped export alike, so the dialog is ready for another
  // one.
  exporting_ = false;
  execute_->setEnabled(true);
  help_->setEnabled(true);
  close_->setText(QString::fromUtf8("&Закрыть"));
  progressLabel_->hide();
  progress_->hide();
}

// One button with two meanings. During an export it only asks for a stop and the dialog stays
// open, because ExecuteAction is still using its members; otherwise it stores the rows and closes.
void TExportDlg::CloseAction() {
  if (exporting_) {
    // The writer sees the hidden bar at its next step and stops.
    cancelled_ = true;
    progress_->hide();
    return;
  }
  StoreChannelRows();
  accept();
}

// Esc arrives here, and so does the window's close button through QDialog::closeEvent. Channel
// edits are therefore kept on these ways out too, not only with the close button of the dialog.
void TExportDlg::reject() {
  if (exporting_) {
    CloseAction();
    return;
  }
  StoreChannelRows();
  QDialog::reject();
}

void TExportDlg::closeEvent(QCloseEvent* e) {
  if (exporting_) {
    CloseAction();
    // An accepted event would close the window under the running export.
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}

// Nulls are replaced by Qt services that live on this stack frame; that is long enough because the
// dialog is modal and ends before the function returns.
void ExportLasFromGraph(QWidget* parent, const LasSource& source, CXQVLparams& params, std::string& lastName,
                        Notifier* notifier, FileDialogs* dialogs) {
  QtNotifier qtNotifier(parent);
  QtFileDialogs qtDialogs(parent);
  Services services{notifier ? notifier : &qtNotifier, dialogs ? dialogs : &qtDialogs, nullptr, nullptr};
  bool hasDepth = false;
  for (const TChanel* ch : source.channels) hasDepth = hasDepth || (ch && ch->number == kDepthChannel);
  const std::string path = AskLasFileName(hasDepth, lastName, params.BankDir, services);
  // With no name there is no export, and lastName keeps its former value.
  if (path.empty()) return;
  lastName = path;
  ShowLasExportDialog(parent, source, path, params, services.notifier);
}

void ShowLasExportDialog(QWidget* parent, const LasSource& source, const std::string& path, CXQVLparams& params,
                         Notifier* notifier) {
  TExportDlg dlg(params, parent);
  // Set before SetInputs, which may already have an error to report.
  if (notifier) dlg.SetNotifier(notifier);
  dlg.SetInputs(source, path);
  dlg.exec();
}

}  // namespace qv
