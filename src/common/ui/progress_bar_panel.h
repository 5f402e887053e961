#pragma once
// A progress bar for a window's status bar. It follows the text of the
// status bar's percent panel: a percentage shows the bar at it, anything
// else (the panel cleared when the job has ended or failed) hides it; at 100 %
// it stays a moment and then hides. Beside the bar an estimate of the time
// left may be shown. The panel's own text stays as the job wrote it.
#include <QWidget>

class QLabel;
class QProgressBar;
class QTimer;

namespace qv {

class ProgressBarPanel : public QWidget {
  Q_OBJECT
 public:
  // How long a finished job's full bar stays, ms.
  static constexpr int kDoneShownMs = 500;
  static constexpr int kBarSteps = 1000;  // tenths of a percent

  explicit ProgressBarPanel(QWidget* parent = nullptr);

  // The percent panel's text as the job wrote it.
  void FollowPercentText(const QString& text);
  // The time left in ms; negative: not known (the estimate is hidden).
  void SetRemainingMs(qint64 ms);
  qint64 RemainingMs() const { return remainingMs_; }
  // The shown percentage, or -1 while the bar is hidden.
  double Percent() const;

 private:
  void HideNow();

  QProgressBar* bar_ = nullptr;
  QLabel* remaining_ = nullptr;
  QTimer* hideTimer_ = nullptr;
  qint64 remainingMs_ = -1;
};

}  // namespace qv
