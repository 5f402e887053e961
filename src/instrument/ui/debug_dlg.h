#pragma once
// TDebugDlg ("Отладка прибора"): the channel test (the last measured values,
// once a second), the memory test of page ranges and the permanent analog
// supply switch. The steps are in instrument/debug_tests.h.
#include <QDialog>

#include "common/services.h"
#include "instrument/debug_tests.h"
#include "instrument/instrument_context.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace qv {

class TDebugDlg : public QDialog, private MemoryTestView {
  Q_OBJECT
 public:
  TDebugDlg(InstrumentContext& context, Services services, QWidget* parent = nullptr);

  // The instrument's number of memory pages (blockCount).
  void SetPages(int pages) { pages_ = pages; }
  bool Running() const;

  static constexpr int kHelpTopic = 410;

 public Q_SLOTS:
  void StartStopClick();
  void TestTypeChanged();
  void TimerTick();
  void ConstClick();

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  // MemoryTestView
  void ClearLines() override;
  void AddLine(const std::string& line) override;
  void ExtendLine(const std::string& text) override;
  bool Stopped() override;

  CommandExchange Ex();
  void Stop();
  void MemoryTest();
  void LinkError(int code);

  InstrumentContext& context_;
  Services services_;
  int pages_ = 4094;

  QComboBox* TestTypeCb = nullptr;
  QPushButton* StartStopBtn = nullptr;
  QWidget* PagesPnl = nullptr;
  QLineEdit *PageFromEd = nullptr, *PageToEd = nullptr;
  QLabel* Resultlbl = nullptr;
  QPlainTextEdit* ResMe = nullptr;
  QCheckBox *DecimalCb = nullptr, *ConstCb = nullptr;
  QTimer* Timer1 = nullptr;
};

}  // namespace qv
