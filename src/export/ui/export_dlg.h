#pragma once
// TExportDlg: the LAS 2.0 export dialog ("Экспорт в LAS 2.0"). Two pages,
// the header's well information and the channels with their LAS comments and
// recording points; the index type and step; "&Выполнить" runs the export
// through the writers the command-line tool uses, with a progress bar that
// "Отменить" stops. The dialog stays open for another export.
#include <QDialog>
#include <memory>
#include <string>

#include "common/ui/qt_services.h"
#include "export/las_export.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTabWidget;

namespace qv {

class CXQVLparams;

class TExportDlg : public QDialog {
  Q_OBJECT
 public:
  TExportDlg(CXQVLparams& params, QWidget* parent = nullptr);
  ~TExportDlg() override;

  // Replaces the message boxes (tests).
  void SetNotifier(Notifier* notifier);
  // Fills the dialog for the graph's channels and interval and the chosen
  // file; reads the depth at the interval's ends (the error box when it
  // cannot).
  void SetInputs(const LasSource& source, const std::string& path);

  const TLasExportSetup& setup() const { return setup_; }
  bool exporting() const { return exporting_; }

  static constexpr int kHelpContext = 800;
  // Designed widths of the channel grid's columns (pixels); a column is
  // wider only where the font needs more for its caption or names.
  static constexpr int kChannelColumnWidths[4] = {24, 64, 160, 96};
  static constexpr int kRowHeight = 24;
  int ChannelColumnNeeds(int col) const;

 public Q_SLOTS:
  void ExecuteAction();
  void CloseAction();

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void TypeChanged(int index);
  void StepChanged(int index);
  void ChannelCellChanged(int row, int col);
  void StoreChannelRows();
  bool ByDepth() const;

  CXQVLparams& params_;
  TLasExportSetup setup_;
  std::string path_;
  bool exporting_ = false;
  bool cancelled_ = false;
  bool filling_ = false;

  std::unique_ptr<QtNotifier> qtNotifier_;
  Notifier* notifier_ = nullptr;
  QtPacer pacer_;

  QTabWidget* pages_ = nullptr;
  QTableWidget* header_ = nullptr;
  QTableWidget* channels_ = nullptr;
  QComboBox* type_ = nullptr;
  QComboBox* step_ = nullptr;
  QLabel* startLabel_ = nullptr;
  QLabel* endLabel_ = nullptr;
  QLineEdit* start_ = nullptr;
  QLineEdit* end_ = nullptr;
  QCheckBox* marks_ = nullptr;
  QCheckBox* points_ = nullptr;
  QLabel* progressLabel_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* execute_ = nullptr;
  QPushButton* close_ = nullptr;
  QPushButton* help_ = nullptr;
};

// The export dialog for the graph's channels and the chosen file, shown
// modally and destroyed.
void ShowLasExportDialog(QWidget* parent, const LasSource& source, const std::string& path, CXQVLparams& params,
                         Notifier* notifier = nullptr);
// The graph window's "Экспорт в LAS...": the box when the graph has no depth
// channel, the save dialog (remembering the name in `lastName`), then the
// dialog. Tests pass their notifier and file dialogs.
void ExportLasFromGraph(QWidget* parent, const LasSource& source, CXQVLparams& params, std::string& lastName,
                        Notifier* notifier = nullptr, FileDialogs* dialogs = nullptr);

}  // namespace qv
