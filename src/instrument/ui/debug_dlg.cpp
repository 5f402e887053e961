/*
 * Runs the instrument debugging dialog, with a repeating channel test, a memory test over a page
 * range and a switch for the constant analog supply. The caption of the start button is the
 * running state: Running compares it, Stop resets it, and both tests consult it to learn whether
 * to go on. The channel test is driven by a timer that is rearmed after each request, while the
 * memory test runs inside one call that receives the dialog itself. Each operation builds its own
 * CommandExchange from the shared context and services.
 */
#include "instrument/ui/debug_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include "common/ui/help_window.h"
#include "common/ui/qt_services.h"

namespace qv {

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

constexpr int kTickMs = 1000;
// These captions double as state, so they must differ, and the button text must not be set to
// anything else.
const char* const kStart = "Start";
const char* const kStop = "Stop";

// Empty or non-numeric text counts as page 0.
int NumberOr0(const QLineEdit* e) {
  bool ok = false;
  const int v = e->text().trimmed().toInt(&ok);
  return ok ? v : 0;
}

}  // namespace

TDebugDlg::TDebugDlg(InstrumentContext& context, Services services, QWidget* parent)
    : QDialog(parent), context_(context), services_(services) {
  setObjectName("TDebugDlg");
  setWindowTitle(U("Отладка прибора"));
  auto* root = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  TestTypeCb = new QComboBox(this);
  TestTypeCb->setObjectName("TestTypeCb");
  TestTypeCb->addItems({U("тест каналов"), U("тест памяти")});
  StartStopBtn = new QPushButton(kStart, this);
  StartStopBtn->setObjectName("StartStopBtn");
  // Dialog buttons are auto-default in Qt, so without this Enter in a page field could press the
  // button and start a test.
  StartStopBtn->setAutoDefault(false);
  top->addWidget(TestTypeCb);
  top->addWidget(StartStopBtn);
  PagesPnl = new QWidget(this);
  PagesPnl->setObjectName("PagesPnl");
  auto* pl = new QHBoxLayout(PagesPnl);
  pl->setContentsMargins(0, 0, 0, 0);
  PageFromEd = new QLineEdit(PagesPnl);
  PageFromEd->setObjectName("PageFromEd");
  PageToEd = new QLineEdit(PagesPnl);
  PageToEd->setObjectName("PageToEd");
  for (QLineEdit* e : {PageFromEd, PageToEd}) {
    e->setMaxLength(4);
    e->setFixedWidth(56);
  }
  pl->addWidget(new QLabel(U("тест страниц с"), PagesPnl));
  pl->addWidget(PageFromEd);
  pl->addWidget(new QLabel(U("по"), PagesPnl));
  pl->addWidget(PageToEd);
  top->addWidget(PagesPnl);
  top->addStretch(1);
  root->addLayout(top);

  Resultlbl = new QLabel(U("Результат последнего замера:"), this);
  Resultlbl->setObjectName("Resultlbl");
  root->addWidget(Resultlbl);
  ResMe = new QPlainTextEdit(this);
  ResMe->setObjectName("ResMe");
  ResMe->setReadOnly(true);
  ResMe->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  ResMe->setMinimumSize(380, 300);
  root->addWidget(ResMe, 1);

  auto* bottom = new QHBoxLayout;
  DecimalCb = new QCheckBox(U("десятичные цифры"), this);
  DecimalCb->setObjectName("DecimalCb");
  ConstCb = new QCheckBox(U("постоянное аналоговое питание"), this);
  ConstCb->setObjectName("ConstCb");
  auto* close = new QPushButton(U("Закрыть"), this);
  close->setObjectName("CloseBtn");
  close->setAutoDefault(false);
  auto* checks = new QVBoxLayout;
  checks->addWidget(DecimalCb);
  checks->addWidget(ConstCb);
  bottom->addLayout(checks);
  bottom->addStretch(1);
  bottom->addWidget(close, 0, Qt::AlignBottom);
  root->addLayout(bottom);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(kTickMs);
  connect(Timer1, &QTimer::timeout, this, &TDebugDlg::TimerTick);
  connect(StartStopBtn, &QPushButton::clicked, this, &TDebugDlg::StartStopClick);
  connect(TestTypeCb, &QComboBox::currentIndexChanged, this, &TDebugDlg::TestTypeChanged);
  // Uses clicked, not toggled, so that setting the box from code sends no command to the
  // instrument.
  connect(ConstCb, &QCheckBox::clicked, this, &TDebugDlg::ConstClick);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void TDebugDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Clears a running state left over from the previous showing, since closing the dialog does not
  // reset the caption.
  Stop();
  PageFromEd->setText("0");
  PageToEd->setText(QString::number(pages_ - 1));
  TestTypeCb->setCurrentIndex(0);
  // Needed besides the index change above: when the index is already 0, no signal comes and
  // TestTypeChanged does not run.
  PagesPnl->setVisible(false);
}

void TDebugDlg::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_F1) {
    ShowHelp(this, kHelpTopic);
    return;
  }
  QDialog::keyPressEvent(e);
}

bool TDebugDlg::Running() const { return StartStopBtn->text() == kStop; }

// Dereferences the pacer and notifier, so both service pointers must be set.
CommandExchange TDebugDlg::Ex() { return CommandExchange(context_, *services_.pacer, *services_.notifier); }

void TDebugDlg::Stop() {
  Timer1->stop();
  StartStopBtn->setText(kStart);
}

// Switching the test type also ends a running test, because the caption no longer reads as
// running.
void TDebugDlg::TestTypeChanged() {
  Stop();
  PagesPnl->setVisible(TestTypeCb->currentIndex() == 1);
}

void TDebugDlg::StartStopClick() {
  if (Running()) {
    Stop();
    return;
  }
  if (TestTypeCb->currentIndex() == 0) {
    // The caption has to change before the first tick, which comes a second later, or TimerTick
    // would not rearm the timer.
    StartStopBtn->setText(kStop);
    Timer1->start();
  } else {
    MemoryTest();
  }
}

// Only the label changes; the last good results stay in the text box.
void TDebugDlg::LinkError(int code) {
  Resultlbl->setText(ToQt(LinkErrorText(code)));
  services_.notifier->Beep(BeepKind::Exclamation);
}

void TDebugDlg::TimerTick() {
  // Stopped for the length of the request, so ticks cannot overlap and the one-second pause counts
  // from the end of an exchange.
  Timer1->stop();
  Resultlbl->setText(U("выполнение запроса..."));
  // Paints at once, because the exchange below keeps control and the event loop may not get to the
  // label before it ends.
  Resultlbl->repaint();
  CommandExchange ex = Ex();
  const ChannelTestResult r = RunChannelTest(ex, DecimalCb->isChecked());
  if (r.code != kResultOk) {
    LinkError(r.code);
  } else {
    Resultlbl->setText(U("Результаты последнего замера:"));
    QStringList lines;
    for (const std::string& l : r.lines) lines << ToQt(l);
    ResMe->setPlainText(lines.join('\n'));
  }
  // A link error does not end the test. It goes on until the caption is reset or the dialog is
  // hidden.
  if (Running() && isVisible()) Timer1->start();
}

void TDebugDlg::MemoryTest() {
  // Any answer but Yes returns before the caption changes, so nothing has to be undone.
  if (services_.notifier->Show("Внимание",
                               "При тестировании памяти будут остановлены измерения в приборе, удалены все "
                               "инструкции и стерты данные в тестируемых страницах памяти !\r\n Вы действительно "
                               "хотите продолжить ?",
                               MsgIcon::Information, MsgButtons::YesNo) != MsgAnswer::Yes)
    return;
  StartStopBtn->setText(kStop);
  const int from = NumberOr0(PageFromEd), to = NumberOr0(PageToEd);
  // Writes the parsed numbers back so that the fields show the pages really passed on, for example
  // 0 in place of an empty field.
  PageFromEd->setText(QString::number(from));
  PageToEd->setText(QString::number(to));
  // Lets waiting events through, so a press of Stop or a close is noticed by the check below
  // before any page is touched.
  services_.pacer->Pump();
  if (!Stopped()) {
    CommandExchange ex = Ex();
    const int code = RunMemoryTest(ex, from, to, *this, *services_.pacer);
    if (code != kResultOk) LinkError(code);
  }
  // Restores the caption after success, error or a stop; calling it a second time does no harm.
  Stop();
}

void TDebugDlg::ConstClick() {
  // Starts as false, so the exclamation beep sounds unless SwitchAnalogSupply reports success.
  bool ok = false;
  CommandExchange ex = Ex();
  const bool on = ConstCb->isChecked();
  Resultlbl->setText(ToQt(SwitchAnalogSupply(ex, on, &ok)));
  services_.notifier->Beep(ok ? BeepKind::Default : BeepKind::Exclamation);
}

void TDebugDlg::ClearLines() { ResMe->clear(); }

void TDebugDlg::AddLine(const std::string& line) { ResMe->appendPlainText(ToQt(line)); }

void TDebugDlg::ExtendLine(const std::string& text) {
  // textCursor returns a copy, so the user's selection and position stay put while text is added
  // to the last line. AddLine, in contrast, starts a new paragraph.
  QTextCursor c = ResMe->textCursor();
  c.movePosition(QTextCursor::End);
  c.insertText(ToQt(text));
}

// Hiding the dialog counts as a stop too, since the caption alone would still read as running.
bool TDebugDlg::Stopped() { return !Running() || !isVisible(); }

}  // namespace qv
