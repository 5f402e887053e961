#pragma once
// TPribSetupDlg ("Настройка режима работы прибора"): the instrument's
// instruction list, edited in place, checked by the plan check shown under
// it, kept in and loaded from mission files, and programmed into the
// instrument.
#include <QDialog>
#include <functional>
#include <memory>

#include "common/services.h"
#include "instrument/instruction_list.h"
#include "instrument/instrument_context.h"
#include "instrument/plan_check.h"
#include "instrument/programming.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace qv {

class CTable;
class TSetupInsDlg;

class TPribSetupDlg : public QDialog, private ProgrammingHost {
  Q_OBJECT
 public:
  // reinitialise: CloseLink and InitLink without status panels; true when
  // an instrument was identified.
  TPribSetupDlg(InstrumentContext& context, Services services, std::function<bool()> reinitialise,
                QWidget* parent = nullptr);
  ~TPribSetupDlg() override;

  // Fills the dialog for a third-model instrument (table: its loaded
  // calibration, or null) or a second-model one, without running it.
  void Prepare(const InstrumentStatus& status, const InstrumentId& id, const CTable* table);
  void Prepare(const SecondModelStatus& status, const SecondModelId& id);
  // Modal; true when the instrument was programmed (Programmed).
  bool Run();

  bool Programmed = false;
  InstructionList& list() { return list_; }
  TSetupInsDlg& editor() { return *editor_; }

 public Q_SLOTS:
  void AddClick();
  void EditClick();
  void DelClick();
  void UpClick();
  void DnClick();
  void SetupClick();
  void SaveListClick();
  void LoadListClick();
  void CheckButtons();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void reject() override;

 private:
  // ProgrammingHost
  bool Reinitialise() override;
  bool EscapePressed() override;
  void Caption(const std::string& text) override;

  void Refresh();
  void RefreshPlan();
  PlanCheck Check() const;
  void Beep(std::optional<BeepKind> kind);
  std::string Suffix(int number) const;

  InstrumentContext& context_;
  Services services_;
  std::function<bool()> reinitialise_;
  std::unique_ptr<TSetupInsDlg> editor_;
  InstructionList list_;
  InstrumentId id_;
  SecondModelId secondId_;
  const CTable* table_ = nullptr;
  bool programming_ = false;
  bool escape_ = false;

  QTreeWidget* InsLv = nullptr;
  QLabel* INumlbl = nullptr;
  QPushButton *AddBtn = nullptr, *DelBtn = nullptr, *EditBtn = nullptr, *UpBtn = nullptr, *DnBtn = nullptr;
  QPushButton *SetupBtn = nullptr, *OKBtn = nullptr, *HelpBtn = nullptr;
  QPushButton *SaveListBtn = nullptr, *LoadListBtn = nullptr;
  QPlainTextEdit* PlanMe = nullptr;
  QTimer* CheckTmr = nullptr;
};

}  // namespace qv
