/*
 * Turns two modal questions about reading the instrument's memory into plain values: the amount as
 * typed text and the time interval as milliseconds. QtReadDialogs builds a new dialog for each
 * call, fills it from the caller's argument and writes the answer back only after OK, so a
 * cancelled dialog changes nothing. For the interval, Load has to run before the dialog is shown,
 * because Chosen starts from the interval saved there and replaces only the chosen bounds and the
 * partOnly flag.
 */
#include "instrument/ui/read_dialogs.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "common/filetime.h"
#include "common/text.h"
#include "common/ui/qt_services.h"
#include "common/ui/help_window.h"

namespace qv {

namespace {

QDate DateOf(const CivilTime& t) { return QDate(t.year, t.month, t.day); }
// Milliseconds are dropped, since the pickers show whole seconds: 12:00:05.700 becomes 12:00:05.
QTime TimeOf(const CivilTime& t) { return QTime(t.hour, t.minute, t.second); }

// The way back from the pickers: a date and a time become one millisecond value that always falls
// on a whole second.
int64_t Join(const QDate& d, const QTime& t) {
  CivilTime c;
  c.year = d.year();
  c.month = d.month();
  c.day = d.day();
  c.hour = t.hour();
  c.minute = t.minute();
  c.second = t.second();
  c.ms = 0;
  return ToFileTimeMs(c);
}

}  // namespace

// Day and hour have no leading zero, while month, minute and second do: 5 March 2021, 7:04:09
// gives 5.03.2021 7:04:09. The pickers of TMemoryIntervalDlg use the same layout.
std::string IntervalText(int64_t ms) {
  CivilTime t = FromFileTimeMs(ms);
  return Format("%d.%02d.%04d %d:%02d:%02d", t.day, t.month, t.year, t.hour, t.minute, t.second);
}

TReadMemDlg::TReadMemDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("TReadMemDlg");
  setWindowTitle(QString::fromUtf8("Сколько прочитать"));
  auto* root = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QString::fromUtf8("Прочитать из прибора:"), this));
  // Free text without a validator, so whoever receives the answer has to parse and check it.
  Edit1 = new QLineEdit("10", this);
  Edit1->setObjectName("Edit1");
  row->addWidget(Edit1);
  row->addWidget(new QLabel("K", this));
  root->addLayout(row);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
  ok->setObjectName("OKBtn");
  ok->setDefault(true);
  buttons->addButton(QString::fromUtf8("Отменить"), QDialogButtonBox::RejectRole)->setObjectName("CancelBtn");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  root->addWidget(buttons);
}

// Only builds the controls. Neither radio button is checked and the pickers hold no useful times
// until Load is called.
TMemoryIntervalDlg::TMemoryIntervalDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("TMemoryIntervalDlg");
  setWindowTitle(QString::fromUtf8("Выберите часть данных для чтения из прибора"));
  auto* root = new QVBoxLayout(this);
  auto* caption =
      new QLabel(QString::fromUtf8(" Измерения в приборе приостановлены до завершения чтения данных из памяти"), this);
  caption->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  root->addWidget(caption);
  memo_ = new QPlainTextEdit(this);
  memo_->setObjectName("Memo1");
  memo_->setReadOnly(true);
  root->addWidget(memo_);
  ReadAllRb = new QRadioButton(QString::fromUtf8("Прочитать все имеющиеся данные из памяти"), this);
  ReadAllRb->setObjectName("ReadAllRb");
  ReadPartRb = new QRadioButton(QString::fromUtf8("Прочитать данные только в указанном интервале времени: "), this);
  ReadPartRb->setObjectName("ReadPartRb");
  root->addWidget(ReadAllRb);
  root->addWidget(ReadPartRb);
  auto* panel = new QGridLayout;
  fromDate_ = new QDateEdit(this);
  fromDate_->setObjectName("FromDateDtp");
  fromTime_ = new QTimeEdit(this);
  fromTime_->setObjectName("FromTimeDtp");
  toDate_ = new QDateEdit(this);
  toDate_->setObjectName("ToDateDtp");
  toTime_ = new QTimeEdit(this);
  toTime_->setObjectName("ToTimeDtp");
  for (QTimeEdit* t : {fromTime_, toTime_}) t->setDisplayFormat("H:mm:ss");
  for (QDateEdit* d : {fromDate_, toDate_}) d->setDisplayFormat("d.MM.yyyy");
  panel->addWidget(new QLabel("c", this), 0, 0);
  panel->addWidget(fromDate_, 0, 1);
  panel->addWidget(fromTime_, 0, 2);
  panel->addWidget(new QLabel(QString::fromUtf8("по"), this), 1, 0);
  panel->addWidget(toDate_, 1, 1);
  panel->addWidget(toTime_, 1, 2);
  root->addLayout(panel);
  root->addWidget(new QLabel(
      QString::fromUtf8("Действительно считанные данные могут немного выходить за пределы указанного интервала времени"),
      this));
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
  ok->setObjectName("OKBtn");
  ok->setDefault(true);
  buttons->addButton(QString::fromUtf8("Отменить"), QDialogButtonBox::RejectRole)->setObjectName("CancelBtn");
  // The help role triggers neither accepted nor rejected, so the dialog stays open while help is
  // shown.
  QPushButton* help = buttons->addButton(QString::fromUtf8("&Помошь"), QDialogButtonBox::HelpRole);
  help->setObjectName("HelpBtn");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [this] { ShowHelp(this, 900); });
  SetHelpContext(this, 900);
  // clicked comes from the user's clicks and not from setChecked, so code that switches the
  // buttons must call UpdatePickers itself, as Load does.
  connect(ReadAllRb, &QRadioButton::clicked, this, &TMemoryIntervalDlg::UpdatePickers);
  connect(ReadPartRb, &QRadioButton::clicked, this, &TMemoryIntervalDlg::UpdatePickers);
  root->addWidget(buttons);
}

void TMemoryIntervalDlg::Load(const MemoryInterval& interval) {
  // Kept whole so that Chosen can hand back the recorded bounds, which the user cannot edit.
  interval_ = interval;
  const CivilTime from = FromFileTimeMs(interval.chosenFrom), to = FromFileTimeMs(interval.chosenTo);
  fromDate_->setDate(DateOf(from));
  fromTime_->setTime(TimeOf(from));
  toDate_->setDate(DateOf(to));
  toTime_->setTime(TimeOf(to));
  memo_->setPlainText(ToQt("В памяти прибора записаны данные\nc " + IntervalText(interval.recordedFrom) + "\nпо " +
                           IntervalText(interval.recordedTo)));
  // The dialog opens on reading everything, whatever partOnly says in the given interval. The
  // pickers are already filled, so switching to a part starts from the chosen bounds.
  ReadAllRb->setChecked(true);
  UpdatePickers();
}

// The pickers can be edited only when a part is to be read; disabling them keeps their values.
void TMemoryIntervalDlg::UpdatePickers() {
  const bool part = ReadPartRb->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{fromDate_, fromTime_, toDate_, toTime_}) w->setEnabled(part);
}

// The bounds are taken from the pickers even when everything is to be read, so the caller must
// look at partOnly before using them.
MemoryInterval TMemoryIntervalDlg::Chosen() const {
  MemoryInterval r = interval_;
  r.chosenTo = Join(toDate_->date(), toTime_->time());
  r.chosenFrom = Join(fromDate_->date(), fromTime_->time());
  // Entering 15:00 to 14:00 on the same day gives 14:00 to 15:00 and no error message.
  if (r.chosenTo < r.chosenFrom) std::swap(r.chosenTo, r.chosenFrom);
  r.partOnly = ReadPartRb->isChecked();
  return r;
}

// typed is both the starting text and the answer. An empty string starts the field at 10; after OK
// the text is returned exactly as entered, even if it is empty.
bool QtReadDialogs::AskReadAmount(std::string& typed) {
  TReadMemDlg dlg(parent_);
  dlg.Edit1->setText(ToQt(typed.empty() ? std::string("10") : typed));
  if (dlg.exec() != QDialog::Accepted) return false;
  typed = FromQt(dlg.Edit1->text());
  return true;
}

// Load fills the dialog before exec and Chosen reads it afterwards, while dlg and its pickers
// still exist.
bool QtReadDialogs::ChooseInterval(MemoryInterval& interval) {
  TMemoryIntervalDlg dlg(parent_);
  dlg.Load(interval);
  if (dlg.exec() != QDialog::Accepted) return false;
  interval = dlg.Chosen();
  return true;
}

}  // namespace qv
