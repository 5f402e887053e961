#pragma once
// TSetupInsDlg ("Настройка инструкции"): one instruction of the list. The
// rules of what it shows and what its OK builds are in
// instrument/instruction_editor.h; this form mirrors the entries in its
// controls.
#include <QDialog>
#include <map>

#include "common/services.h"
#include "instrument/instruction_editor.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace qv {

class TSetupInsDlg : public QDialog {
  Q_OBJECT
 public:
  TSetupInsDlg(Notifier& notifier, QWidget* parent = nullptr);

  // Third model: start from `start` (flags 0xFF: none); true on OK, the
  // built instruction then in record().
  bool Edit(const InstructionRecord& start, const InstrumentId& id, const std::string& captionSuffix);
  // Second model.
  bool Edit(const SecondModelInstruction& start, const SecondModelId& id, const std::string& captionSuffix);

  // Shows the editor for an instrument without running it (tests, screenshots).
  void Prepare(const InstructionRecord& start, const InstrumentId& id, const std::string& captionSuffix);
  void Prepare(const SecondModelInstruction& start, const SecondModelId& id, const std::string& captionSuffix);

  const InstructionRecord& record() const { return record_; }
  const SecondModelInstruction& secondRecord() const { return second_; }
  // The entries as the controls hold them, and back.
  EditorEntries Entries() const;
  void Load(const EditorEntries& e);
  const EditorLayout& layout() const { return layout_; }

 public Q_SLOTS:
  void OkClick();

 private:
  void Build();
  void ApplyLayout();
  void PageChanged();
  void WaitModeChanged();
  void MeasureModeChanged();
  std::string Chosen(QButtonGroup* group) const;
  void Choose(QButtonGroup* group, const std::string& item);

  Notifier& notifier_;
  EditorLayout layout_;
  InstrumentId id_;
  SecondModelId secondId_;
  InstructionRecord record_;
  SecondModelInstruction second_;
  bool loading_ = false;

  QLabel* ModeNamelbl = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QWidget *WaitTs = nullptr, *DoTs = nullptr;
  QGroupBox* WaitVarRg = nullptr;
  QButtonGroup* waitGroup_ = nullptr;
  QWidget *WaitPorogPnl = nullptr, *CPIntPnl = nullptr, *VOPnl = nullptr;
  QLineEdit *WaitPorogEd = nullptr, *CheckPEd = nullptr;
  QLabel* WaitPorogUnitlbl = nullptr;
  QLineEdit *VODayEd = nullptr, *VOHourEd = nullptr, *VOMinuteEd = nullptr, *VOSecondEd = nullptr;
  QGroupBox *WorkVarRg = nullptr, *WellHeadModeRg = nullptr;
  QButtonGroup* workGroup_ = nullptr;
  QWidget *PorogPnl = nullptr, *TimePnl = nullptr;
  QLineEdit *PorogEd = nullptr, *NumPEd = nullptr;
  QLabel* Unitlbl = nullptr;
  QComboBox* TimeUnitCb = nullptr;
  QCheckBox* ManCb = nullptr;
  QComboBox* ManICb = nullptr;
  QLabel* Manlbl = nullptr;
  QCheckBox *TermCb = nullptr, *NoiseCb = nullptr, *RistCb = nullptr, *VlagCb = nullptr, *StiCb = nullptr;
  QCheckBox *GKCb = nullptr, *LMCb = nullptr, *RashodCb = nullptr;
  QLineEdit *TermIEd = nullptr, *RistIEd = nullptr, *VlagIEd = nullptr, *StiIEd = nullptr;
  QLabel *Termlbl = nullptr, *Ristlbl = nullptr, *Vlaglbl = nullptr, *Stilbl = nullptr, *GKLMRashodlbl = nullptr;
  QWidget *NoisePnl = nullptr, *StdChPnl = nullptr;
  QComboBox* NoiseICb = nullptr;
};

}  // namespace qv
