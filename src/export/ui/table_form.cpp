/*
 * Shows the table in a window and saves it to a file from the menu. SetInputs builds the layout
 * and fits the grid to it; the grid then asks the layout for cell texts as it needs them, and a
 * save reads the same layout. Two flags tie saving and closing together: saving_ admits one save
 * at a time, and closing_ makes a running save stop. The window deletes itself after closing,
 * either in closeEvent or, if a save was running, at the end of that save.
 */
#include "export/ui/table_form.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>

#include "common/ui/help_window.h"
#include "common/ui/progress_bar_panel.h"
#include "export/table_files.h"
#include "export/ui/virtual_grid.h"

namespace qv {

// Keeps a reference to params, which must outlive the window. The grid has no shape until
// SetInputs is called.
TTableForm::TTableForm(CXQVLparams& params, QWidget* parent) : QMainWindow(parent), params_(params) {
  setObjectName("TTableForm");
  setWindowTitle(QString::fromUtf8("Таблица"));
  resize(720, 520);

  auto add = [this](QMenu* menu, const char* name, const char* caption, const char* key) {
    QAction* a = menu->addAction(QString::fromUtf8(caption));
    a->setObjectName(name);
    // An empty key string means a menu item without a shortcut.
    if (*key) a->setShortcut(QKeySequence(QString::fromLatin1(key)));
    return a;
  };
  QMenu* file = menuBar()->addMenu(QString::fromUtf8("&Файл"));
  file->setObjectName("TblFileMenu");
  saveTable_ = add(file, "SaveTblMi", "Сохранить таблицу...", "Ctrl+S");
  saveOld_ = add(file, "SaveOldTblMi", "Сохранить в старом формате...", "");
  file->addSeparator();
  QAction* close = add(file, "CloseTblMi", "Закрыть", "Ctrl+F4");
  QMenu* help = menuBar()->addMenu(QString::fromUtf8("&Помощь"));
  help->setObjectName("TblHelpMenu");
  QAction* contents = add(help, "TblHelpContMi", "Содержание", "");
  QAction* topic = add(help, "TblHelpMi", "Таблица", "F1");
  connect(saveTable_, &QAction::triggered, this, &TTableForm::SaveTableAction);
  connect(saveOld_, &QAction::triggered, this, &TTableForm::SaveOldFormatAction);
  connect(close, &QAction::triggered, this, &QWidget::close);
  connect(contents, &QAction::triggered, this, [this] { ShowHelp(this, 0); });
  connect(topic, &QAction::triggered, this, [this] { ShowHelp(this, kHelpTopic); });

  grid_ = new VirtualGrid(this);
  grid_->setObjectName("TableSg");
  grid_->SetTextSource([this](int col, int row) { return ToQt(layout_.CellText(col, row)); });
  setCentralWidget(grid_);

  // Status panels: "Операция:", the operation, the percentage.
  statusBar()->setObjectName("TableSb");
  for (int i = 0; i < 3; ++i) {
    auto* l = new QLabel(this);
    l->setObjectName(QString("TableSbPanel%1").arg(i));
    l->setFrameShape(QFrame::StyledPanel);
    l->setMinimumWidth(i == 0 ? 70 : i == 2 ? 60 : 200);
    // Only the middle panel stretches, since it holds the longer texts: the operation, or the
    // reason why the table is empty.
    statusBar()->addWidget(l, i == 1 ? 1 : 0);
    panels_.append(l);
  }
  panels_[0]->setText(QString::fromUtf8("Операция:"));

  qtNotifier_ = std::make_unique<QtNotifier>(this);
  qtDialogs_ = std::make_unique<QtFileDialogs>(this);
  // Made after the loop, when all three labels are in the list.
  status_ = std::make_unique<QtStatusSink>(this, panels_);
  auto* progress = new ProgressBarPanel(statusBar());
  statusBar()->addPermanentWidget(progress);
  // Panel 2 is kStatusPercentPanel, so the bar follows the percentage the writers report.
  status_->FollowProgress(2, progress);
  notifier_ = qtNotifier_.get();
  dialogs_ = qtDialogs_.get();
}

TTableForm::~TTableForm() = default;

// Null brings back the window's own service. The objects passed in stay the caller's and must
// outlive their use here.
void TTableForm::SetServices(Notifier* notifier, FileDialogs* dialogs) {
  notifier_ = notifier ? notifier : qtNotifier_.get();
  dialogs_ = dialogs ? dialogs : qtDialogs_.get();
}

// Must not be called during a save, which reads layout_ by reference until it ends. Build may also
// store the step it found in params_.TableProp.
void TTableForm::SetInputs(const std::array<const TChanel*, kChannelCount>& channels, int64_t start, int64_t end,
                           const std::string& suggestedName) {
  suggestedName_ = suggestedName;
  layout_.Build(channels, start, end, params_.TableProp, params_.PropChan);
  ApplyLayout();
}

void TTableForm::ApplyLayout() {
  const bool captionRow = layout_.HasCaptionRow();
  // Looking at column 0 is enough, because Build puts the number column first; the check of Cols()
  // keeps Kind from reading an empty list.
  const bool numberColumn = layout_.Cols() > 0 && layout_.Kind(0) == TTableLayout::ColumnKind::Number;
  grid_->SetShape(layout_.Rows(), layout_.Cols(), captionRow, numberColumn);
  grid_->SetGrowAll(params_.TableProp.autoWidth != 0);
  // Numbers, captions and values centred; the time and its caption on the left.
  for (int c = 0; c < layout_.Cols(); ++c)
    grid_->SetColumnAlignment(c, layout_.Kind(c) == TTableLayout::ColumnKind::Time ? Qt::AlignLeft : Qt::AlignHCenter);
  // A table without rows says why in the operation panel and offers nothing to save.
  const std::string empty = layout_.EmptyText();
  // An empty text also clears the reason left by an earlier table without rows.
  panels_[1]->setText(ToQt(empty));
  panels_[1]->setToolTip(ToQt(empty));
  saveTable_->setEnabled(empty.empty() && !saving_);
  saveOld_->setEnabled(empty.empty() && !saving_);
}

void TTableForm::SaveTableAction() { Save(false); }
void TTableForm::SaveOldFormatAction() { Save(true); }

// Returns only when the dialog and the writer are done. The flag is raised before the dialog
// opens, so a second menu command in that time does nothing.
void TTableForm::Save(bool oldFormat) {
  if (saving_ || closing_) return;
  saving_ = true;
  saveTable_->setEnabled(false);
  saveOld_->setEnabled(false);
  // The writer works with these members through pointers, so the window has to exist until
  // SaveTableWithDialog returns.
  Services services{notifier_, dialogs_, status_.get(), &pacer_};
  // Closing the window stops the save at its next progress step.
  SaveTableWithDialog(layout_, oldFormat, suggestedName_, params_.BankDir, static_cast<char>(params_.TableProp.separator),
                      services, [this] { return closing_; });
  saving_ = false;
  // The window was closed during the save. closeEvent left the deletion to this place, and nothing
  // after it may use the window's widgets.
  if (closing_) {
    deleteLater();
    return;
  }
  // The items come back only if there are rows to save, the same condition as in ApplyLayout.
  const bool rows = layout_.EmptyText().empty();
  saveTable_->setEnabled(rows);
  saveOld_->setEnabled(rows);
}

// Accepting hides the window at once, even during a save; the object itself lives on until Save
// sees closing_. Deletion is deferred with deleteLater because this handler is still running
// inside the object.
void TTableForm::closeEvent(QCloseEvent* e) {
  closing_ = true;
  e->accept();
  // A save in progress holds the window until it has stopped.
  if (!saving_) deleteLater();
}

}  // namespace qv
