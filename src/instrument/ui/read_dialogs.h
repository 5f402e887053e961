#pragma once
// The two small dialogs of the memory reading: TReadMemDlg ("Сколько
// прочитать") and TMemoryIntervalDlg (the part of a ring memory to read), and
// QtReadDialogs, which shows them for the instrument operations.
#include <QDialog>

#include "workstation/instrument_operations.h"

class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QTimeEdit;

namespace qv {

class TReadMemDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TReadMemDlg(QWidget* parent = nullptr);
  QLineEdit* Edit1 = nullptr;
};

class TMemoryIntervalDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TMemoryIntervalDlg(QWidget* parent = nullptr);
  // Shows the recorded range and the chosen one (ms since 1601).
  void Load(const MemoryInterval& interval);
  // The choice after OK: the pickers' dates and times (ms 0), swapped when
  // the end lies before the start.
  MemoryInterval Chosen() const;

 private:
  void UpdatePickers();
  MemoryInterval interval_;
  QPlainTextEdit* memo_ = nullptr;
  QRadioButton* ReadAllRb = nullptr;
  QRadioButton* ReadPartRb = nullptr;
  QDateEdit *fromDate_ = nullptr, *toDate_ = nullptr;
  QTimeEdit *fromTime_ = nullptr, *toTime_ = nullptr;
};

// "d.mm.yyyy h:mm:ss"
std::string IntervalText(int64_t fileTimeMs);

class QtReadDialogs : public ReadDialogs {
 public:
  explicit QtReadDialogs(QWidget* parent) : parent_(parent) {}
  bool AskReadAmount(std::string& typed) override;
  bool ChooseInterval(MemoryInterval& interval) override;

 private:
  QWidget* parent_;
};

}  // namespace qv
