#pragma once
// The three depth dialogs of the graph window, each created once and shown
// modeless: the depth generator ("Генератор глубины"), the depth shift
// ("Отображение глубины на графике") and the stretch of the depth log
// ("Подгонка глубины по времени"). They read their fields; what the fields
// do to the depth log and the depth channels is bound by the main window.
#include <QDialog>
#include <array>
#include <functional>

#include "depth/depth_channels.h"
#include "graph/graph_requests.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace qv {

class Notifier;

// The edits of one instant of a dialog: "Day", "Month", "Hour", "Minute",
// "Second" + its number + "Ed", with "/" and "--" between day, month and
// hour. The day and the month are hidden in the time-only format.
struct InstantEdits {
  QLineEdit *day = nullptr, *month = nullptr, *hour = nullptr, *minute = nullptr, *second = nullptr;
  QLabel *slash = nullptr, *dashes = nullptr;

  // In the date format the calendar date and time of graph start + offset;
  // otherwise hours, minutes and seconds after the graph start.
  void Show(bool dateFormat, int64_t graphStartMs, int64_t offsetMs);
  void SetDateFormat(bool dateFormat);
  StretchFields Read() const;
  void CopyFrom(const InstantEdits& other);
};

class TGenDepthDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TGenDepthDlg(QWidget* parent = nullptr);

  // Point 1 = the selection's start, point 2 = its end; the depths keep
  // what was typed; the step is "0.25" when none is chosen.
  void Fill(const GraphInterval& interval);
  GeneratorRequest Request() const;
  bool DateFormat() const { return dateFormat_; }

  // "Сгенерировать".
  std::function<void()> generate;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  std::array<InstantEdits, 2> points_;
  QLineEdit *depth1_ = nullptr, *depth2_ = nullptr;
  QComboBox* step_ = nullptr;
  QLabel* format_ = nullptr;
  bool dateFormat_ = true;
  int64_t graphStartMs_ = 0;
};

class TDepOnGraForm : public QDialog {
  Q_OBJECT
 public:
  explicit TDepOnGraForm(QWidget* parent = nullptr);

  // A depth import starts the field at "0" again.
  void ResetField();

  // "Сдвинуть": the shift in ms (positive: later).
  std::function<void(int64_t shiftMs)> shift;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void Step(int by);

  QLineEdit* value_ = nullptr;
  QComboBox* unit_ = nullptr;
};

class TStrechDepthDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TStrechDepthDlg(Notifier& notifier, QWidget* parent = nullptr);

  // Both intervals become the graph's selection, in the graph's time format.
  void Fill(const GraphInterval& interval);
  // Fields 1..4: source from, source to, required from, required to.
  StretchFields Fields(int n) const { return instants_[static_cast<size_t>(n - 1)].Read(); }
  bool DateFormat() const { return dateFormat_; }
  void SetNotifier(Notifier& notifier) { notifier_ = &notifier; }

  // "<--  с графика" takes the graph's selection now.
  std::function<GraphInterval()> currentInterval;
  // "Подогнать".
  std::function<void(const StretchFields fields[4], bool dateFormat)> stretch;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void FromGraph();

  Notifier* notifier_;
  std::array<InstantEdits, 4> instants_;
  bool dateFormat_ = true;
  int64_t graphStartMs_ = 0;
};

inline constexpr char kSameTimeFormat[] = "Необходимо использовать одинаковый формат времени для обоих интервалов";

}  // namespace qv
