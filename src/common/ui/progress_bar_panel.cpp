/*
 * Turns the text of a percent panel into a bar with an optional label for the time left.
 * FollowPercentText drives it: a percentage shows and moves the bar, and 100 % starts a
 * single-shot timer. That timer, or a text without a percentage, leads to HideNow, which clears
 * bar, label and estimate together.
 */
#include "common/ui/progress_bar_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include "common/progress_text.h"
#include "common/ui/qt_services.h"
#include "instrument/reading_estimate.h"

namespace qv {

ProgressBarPanel::ProgressBarPanel(QWidget* parent) : QWidget(parent) {
  setObjectName("ProgressPnl");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 0, 2, 0);
  row->setSpacing(6);
  bar_ = new QProgressBar(this);
  bar_->setObjectName("ProgressBar");
  bar_->setRange(0, kBarSteps);
  // The percent panel beside it shows the number.
  bar_->setTextVisible(false);
  // Logical pixels: twice as many device pixels at 200 %.
  bar_->setFixedWidth(160);
  bar_->setMaximumHeight(fontMetrics().height());
  remaining_ = new QLabel(this);
  remaining_->setObjectName("RemainingLbl");
  remaining_->hide();
  row->addWidget(bar_);
  row->addWidget(remaining_);
  hideTimer_ = new QTimer(this);
  hideTimer_->setSingleShot(true);
  connect(hideTimer_, &QTimer::timeout, this, &ProgressBarPanel::HideNow);
  hide();
}

void ProgressBarPanel::FollowPercentText(const QString& text) {
  const double percent = PercentOfPanelText(FromQt(text));
  if (percent < 0) {
    HideNow();
    return;
  }
  show();
  // Rounds to the nearest step: 33.37 % gives 333.7 + 0.5, cut to 334.
  bar_->setValue(static_cast<int>(percent * kBarSteps / 100.0 + 0.5));
  if (percent >= 100.0) {
    // A repeated 100 % must not restart the delay, or the full bar would stay on.
    if (!hideTimer_->isActive()) hideTimer_->start(kDoneShownMs);
  } else {
    hideTimer_->stop();
  }
}

void ProgressBarPanel::SetRemainingMs(qint64 ms) {
  remainingMs_ = ms;
  const std::string text = RemainingTimeText(ms);
  remaining_->setText(ToQt(text));
  // isHidden is true only after an explicit hide, so a panel in a window not yet shown still gets
  // its label.
  remaining_->setVisible(!text.empty() && !isHidden());
}

double ProgressBarPanel::Percent() const {
  return !isHidden() ? bar_->value() * 100.0 / kBarSteps : -1;
}

void ProgressBarPanel::HideNow() {
  hideTimer_->stop();
  hide();
  bar_->reset();  // the next job starts from an empty bar
  remainingMs_ = -1;
  remaining_->clear();
  remaining_->hide();
}

}  // namespace qv
