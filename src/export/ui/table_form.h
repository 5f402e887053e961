#pragma once
// TTableForm: the table window ("Таблица"). It shows the processed channels
// at equal time steps in a grid that asks the table layout for the texts of
// the rows on screen only, and saves the table in the aligned or the old
// format through the same writers the command-line tool uses.
#include <QMainWindow>
#include <array>
#include <memory>
#include <string>

#include "common/ui/qt_services.h"
#include "export/table_layout.h"
#include "settings/settings.h"

class QAction;
class QLabel;

namespace qv {

class VirtualGrid;

class TTableForm : public QMainWindow {
  Q_OBJECT
 public:
  // The window keeps a reference to the settings (the table settings and
  // the data directory) for its life.
  explicit TTableForm(CXQVLparams& params, QWidget* parent = nullptr);
  ~TTableForm() override;

  // The opener's inputs: the 32 channel positions of the main window, the
  // interval in ms from the start of the data and the name the save dialog
  // proposes. The layout is computed at once (a minimal step of 0 is
  // replaced in the settings by the period found).
  void SetInputs(const std::array<const TChanel*, kChannelCount>& channels, int64_t start, int64_t end,
                 const std::string& suggestedName);
  // Replaces the message boxes and the file dialogs (tests).
  void SetServices(Notifier* notifier, FileDialogs* dialogs);

  const TTableLayout& layout() const { return layout_; }
  VirtualGrid* grid() const { return grid_; }
  bool saving() const { return saving_; }
  // Closed by the user; the window goes as soon as a save in progress stops.
  bool closing() const { return closing_; }

  static constexpr int kHelpTopic = 3;

 public Q_SLOTS:
  void SaveTableAction();
  void SaveOldFormatAction();

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void Save(bool oldFormat);
  void ApplyLayout();

  CXQVLparams& params_;
  TTableLayout layout_;
  std::string suggestedName_;
  VirtualGrid* grid_ = nullptr;
  QList<QLabel*> panels_;
  QAction* saveTable_ = nullptr;
  QAction* saveOld_ = nullptr;
  std::unique_ptr<QtNotifier> qtNotifier_;
  std::unique_ptr<QtFileDialogs> qtDialogs_;
  std::unique_ptr<QtStatusSink> status_;
  QtPacer pacer_;
  Notifier* notifier_ = nullptr;
  FileDialogs* dialogs_ = nullptr;
  bool saving_ = false;
  bool closing_ = false;
};

}  // namespace qv
