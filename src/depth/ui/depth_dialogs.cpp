/*
 * Builds the three modeless depth dialogs and turns their fields into requests. Fill writes a
 * graph interval into rows of day, month, hour, minute and second edits (InstantEdits), either as
 * calendar instants or as time since the graph start; the flag dateFormat_ remembers which, and it
 * travels with the fields when they are read back. The buttons do no depth work themselves: they
 * call the std::function members generate, shift and stretch, which the owner sets after
 * construction and which may be empty. Texts are passed on as typed in the generator and the
 * stretch, while the shift dialog has its field converted by ReadDepthShift.
 */
#include "depth/ui/depth_dialogs.h"

#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "common/filetime.h"
#include "common/services.h"
#include "common/ui/help_window.h"
#include "common/ui/qt_services.h"

namespace qv {

namespace {

constexpr int kGeneratorHelpTopic = 820;
constexpr int kShiftHelpTopic = 825;
constexpr int kStretchHelpTopic = 830;

QString Q(const char* s) { return QString::fromUtf8(s); }

// Makes a right-aligned edit whose width and length limit follow from `chars`: with 2 it is three
// digits plus 12 pixels wide and accepts up to 4 characters.
QLineEdit* Edit(QWidget* parent, const QString& name, int chars, const QString& text = QString()) {
  auto* e = new QLineEdit(text, parent);
  e->setObjectName(name);
  e->setMaxLength(chars + 2);
  const int w = e->fontMetrics().horizontalAdvance(QString(chars + 1, '0')) + 12;
  e->setFixedWidth(w);
  e->setAlignment(Qt::AlignRight);
  return e;
}

QLabel* Label(QWidget* parent, const char* text, const QString& name = QString()) {
  auto* l = new QLabel(Q(text), parent);
  if (!name.isEmpty()) l->setObjectName(name);
  return l;
}

// One row of an instant: dd / mm -- hh : mm : ss.
InstantEdits InstantRow(QWidget* parent, QHBoxLayout* row, int n) {
  // The edits get their parent explicitly, because the row layout is not yet part of a widget's
  // layout and could not supply one.
  InstantEdits f;
  f.day = Edit(parent, QString("Day%1Ed").arg(n), 2);
  f.slash = Label(parent, "/");
  f.month = Edit(parent, QString("Month%1Ed").arg(n), 2);
  f.dashes = Label(parent, "--");
  // Three digits, because in the time-only format the hours count from the graph start and can
  // pass 99.
  f.hour = Edit(parent, QString("Hour%1Ed").arg(n), 3);
  f.minute = Edit(parent, QString("Minute%1Ed").arg(n), 2);
  f.second = Edit(parent, QString("Second%1Ed").arg(n), 2);
  row->setSpacing(3);
  row->addWidget(f.day);
  row->addWidget(f.slash);
  row->addWidget(f.month);
  row->addWidget(f.dashes);
  row->addWidget(f.hour);
  // The colons are not kept in the struct: they stay visible in both formats, unlike "/" and "--",
  // which SetDateFormat hides.
  row->addWidget(Label(parent, ":"));
  row->addWidget(f.minute);
  row->addWidget(Label(parent, ":"));
  row->addWidget(f.second);
  return f;
}

// Pads to at least two digits and never cuts: 7 gives "07", 100 gives "100".
QString Two(int v) { return QString("%1").arg(v, 2, 10, QChar('0')); }

QString FormatHint(bool dateFormat) {
  return Q(dateFormat ? "ДД/ММ--ЧЧ:ММ:СС" : "ЧЧ:ММ:СС от начала графика");
}

QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
  auto* b = new QPushButton(Q(caption), parent);
  b->setObjectName(name);
  // Without this, a focused button in a QDialog would take over the Enter key; now Enter stays
  // with the button marked by setDefault.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

// ---- one instant ----

void InstantEdits::SetDateFormat(bool dateFormat) {
  for (QWidget* w : {static_cast<QWidget*>(day), static_cast<QWidget*>(month), static_cast<QWidget*>(slash),
                     static_cast<QWidget*>(dashes)})
    w->setVisible(dateFormat);
}

// The time-only branch leaves day and month untouched, so the hidden edits keep their earlier text
// and Read still returns it.
void InstantEdits::Show(bool dateFormat, int64_t graphStartMs, int64_t offsetMs) {
  SetDateFormat(dateFormat);
  if (dateFormat) {
    const CivilTime c = FromFileTimeMs(graphStartMs + offsetMs);
    day->setText(Two(c.day));
    month->setText(Two(c.month));
    hour->setText(Two(c.hour));
    minute->setText(Two(c.minute));
    second->setText(Two(c.second));
  } else {
    // Negative offsets show as zero and milliseconds are dropped. For example 360061500 ms is
    // 360061 s, shown as 100 : 01 : 01.
    const int64_t s = std::max<int64_t>(0, offsetMs) / 1000;
    hour->setText(Two(static_cast<int>(s / 3600)));
    minute->setText(Two(static_cast<int>(s / 60 % 60)));
    second->setText(Two(static_cast<int>(s % 60)));
  }
}

// The order is positional: month comes before day, although the row shows the day first.
StretchFields InstantEdits::Read() const {
  return {FromQt(month->text()), FromQt(day->text()), FromQt(hour->text()), FromQt(minute->text()),
          FromQt(second->text())};
}

// Copies the texts as typed, without parsing, and includes the day and month even while they are
// hidden.
void InstantEdits::CopyFrom(const InstantEdits& o) {
  day->setText(o.day->text());
  month->setText(o.month->text());
  hour->setText(o.hour->text());
  minute->setText(o.minute->text());
  second->setText(o.second->text());
}

// ---- the generator ----

TGenDepthDlg::TGenDepthDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("TGenDepthDlg");
  setWindowTitle(Q("Генератор глубины"));
  setModal(false);
  auto* top = new QVBoxLayout(this);
  auto* box = new QGroupBox(Q(" Линейное изменение глубины между двумя точками "), this);
  box->setObjectName("PointsGb");
  auto* grid = new QGridLayout(box);
  // Left empty here; Fill writes the format hint once the time format is known.
  format_ = Label(box, "", "FormatLbl");
  grid->addWidget(format_, 0, 1);
  grid->addWidget(Label(box, "Глубина, м"), 0, 2);
  for (int i = 0; i < 2; ++i) {
    grid->addWidget(Label(box, i == 0 ? "Точка 1:" : "Точка 2:"), i + 1, 0);
    auto* row = new QHBoxLayout;
    // Array index i holds point i + 1, and the object names carry the point number: "Day1Ed" and
    // "Depth1Ed" belong to points_[0].
    points_[static_cast<size_t>(i)] = InstantRow(box, row, i + 1);
    row->addStretch(1);
    grid->addLayout(row, i + 1, 1);
    QLineEdit* d = Edit(box, QString("Depth%1Ed").arg(i + 1), 6, i == 0 ? "0" : "1000");
    grid->addWidget(d, i + 1, 2);
    (i == 0 ? depth1_ : depth2_) = d;
  }
  top->addWidget(box);

  auto* stepRow = new QHBoxLayout;
  stepRow->addWidget(Label(this, "Шаг по времени, с:"));
  step_ = new QComboBox(this);
  step_->setObjectName("StepCb");
  step_->addItems({"0.25", "1", "5", "30"});
  // Clears the choice that adding items makes, so that Fill can tell "nothing chosen yet" from a
  // step the user picked.
  step_->setCurrentIndex(-1);
  stepRow->addWidget(step_);
  stepRow->addStretch(1);
  top->addLayout(stepRow);

  auto* buttons = new QHBoxLayout;
  QPushButton* gen = Button(this, "GenBtn", "Сгенерировать");
  gen->setDefault(true);
  QPushButton* close = Button(this, "CloseBtn", "Закрыть");
  QPushButton* help = Button(this, "HelpBtn", "Помощь");
  buttons->addStretch(1);
  for (QPushButton* b : {gen, close, help}) buttons->addWidget(b);
  top->addLayout(buttons);
  connect(gen, &QPushButton::clicked, this, [this] {
    // Tested at the click, since the callback is assigned after the dialog has been built.
    if (generate) generate();
  });
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  connect(help, &QPushButton::clicked, this, [this] { ShowHelp(this, kGeneratorHelpTopic); });
  // An empty interval gives the edits, the hint and the step a defined state before the first real
  // Fill.
  Fill(GraphInterval{});
}

// Remembers the format and graph start together with the texts, because Request hands all three on
// and they must describe the same interval. The depth edits are not touched.
void TGenDepthDlg::Fill(const GraphInterval& interval) {
  dateFormat_ = interval.absoluteTime;
  // baseTicks is in file time ticks, while the offsets begin and end are already in milliseconds.
  graphStartMs_ = interval.baseTicks / kFileTimeTicksPerMs;
  points_[0].Show(dateFormat_, graphStartMs_, interval.begin);
  points_[1].Show(dateFormat_, graphStartMs_, interval.end);
  format_->setText(FormatHint(dateFormat_));
  // Selects the first step only when none is chosen, so refilling the dialog keeps the user's
  // step.
  if (step_->currentIndex() < 0) step_->setCurrentIndex(0);
}

// Gathers the fields as text without checking them; a bad number is left for the receiver of the
// request to deal with.
GeneratorRequest TGenDepthDlg::Request() const {
  GeneratorRequest rq;
  rq.dateFormat = dateFormat_;
  rq.graphStartMs = graphStartMs_;
  const QLineEdit* depths[2] = {depth1_, depth2_};
  // Pairs each row with its target point, so that index 0 reads depth1_ into point1 and index 1
  // reads depth2_ into point2.
  GeneratorPoint* out[2] = {&rq.point1, &rq.point2};
  for (int i = 0; i < 2; ++i) {
    const StretchFields f = points_[static_cast<size_t>(i)].Read();
    *out[i] = {f.month, f.day, f.hour, f.minute, f.second, FromQt(depths[i]->text())};
  }
  rq.step = step_->currentIndex() < 0 ? "0.25" : FromQt(step_->currentText());
  return rq;
}

void TGenDepthDlg::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_F1) {
    ShowHelp(this, kGeneratorHelpTopic);
    return;
  }
  QDialog::keyPressEvent(e);
}

// ---- the shift ----

TDepOnGraForm::TDepOnGraForm(QWidget* parent) : QDialog(parent) {
  setObjectName("TDepOnGraForm");
  setWindowTitle(Q("Отображение глубины на графике"));
  setModal(false);
  auto* top = new QVBoxLayout(this);
  auto* box = new QGroupBox(Q(" Сдвиг информации о глубине на графике по времени "), this);
  box->setObjectName("ShiftGb");
  auto* v = new QVBoxLayout(box);
  auto* row = new QHBoxLayout;
  value_ = Edit(box, "ShiftEd", 6, "0");
  auto* updown = new QWidget(box);
  updown->setObjectName("ShiftUd");
  auto* ud = new QVBoxLayout(updown);
  ud->setContentsMargins(0, 0, 0, 0);
  ud->setSpacing(0);
  for (int k = 0; k < 2; ++k) {
    auto* b = new QToolButton(updown);
    b->setObjectName(k == 0 ? "ShiftUpBtn" : "ShiftDownBtn");
    b->setArrowType(k == 0 ? Qt::UpArrow : Qt::DownArrow);
    // A held arrow repeats its clicks, and each click changes the field by one through Step.
    b->setAutoRepeat(true);
    b->setFixedSize(18, 12);
    ud->addWidget(b);
    connect(b, &QToolButton::clicked, this, [this, k] { Step(k == 0 ? 1 : -1); });
  }
  unit_ = new QComboBox(box);
  unit_->setObjectName("UnitCb");
  unit_->addItems({Q("сек."), Q("мин."), Q("час.")});
  row->addWidget(value_);
  row->addWidget(updown);
  row->addWidget(unit_);
  row->addStretch(1);
  v->addLayout(row);
  auto* note = Label(box, "Положительное значение сдвигает глубину вправо по графику, а отрицательное - влево",
                     "NoteLbl");
  note->setWordWrap(true);
  v->addWidget(note);
  top->addWidget(box);

  auto* buttons = new QHBoxLayout;
  QPushButton* go = Button(this, "ShiftBtn", "Сдвинуть");
  go->setDefault(true);
  QPushButton* close = Button(this, "CloseBtn", "Закрыть");
  buttons->addStretch(1);
  buttons->addWidget(go);
  buttons->addWidget(close);
  top->addLayout(buttons);
  connect(go, &QPushButton::clicked, this, [this] {
    // The combo index (0 seconds, 1 minutes, 2 hours) goes to ReadDepthShift as the unit, so the
    // order of the items above must match what it expects. The field is rewritten with the text it
    // returns before the callback runs, so the user sees the value that was applied.
    const DepthShift s = ReadDepthShift(FromQt(value_->text()), unit_->currentIndex());
    value_->setText(ToQt(s.fieldText));
    if (shift) shift(s.shiftMs);
  });
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  setMinimumWidth(380);
}

void TDepOnGraForm::ResetField() { value_->setText("0"); }

// Uses just the number from ReadDepthShift, not its milliseconds, so the unit passed is fixed at
// 0. The result is held within -10000..10000: at 10000 another step up changes nothing.
void TDepOnGraForm::Step(int by) {
  const DepthShift s = ReadDepthShift(FromQt(value_->text()), 0);
  value_->setText(QString::number(std::clamp(s.value + by, -10000, 10000)));
}

void TDepOnGraForm::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_F1) {
    ShowHelp(this, kShiftHelpTopic);
    return;
  }
  // QLineEdit leaves Up and Down unhandled, so they arrive here from the field. The focus test
  // keeps the arrows working normally in the unit list and elsewhere.
  if (focusWidget() == value_ && (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down)) {
    Step(e->key() == Qt::Key_Up ? 1 : -1);
    return;
  }
  QDialog::keyPressEvent(e);
}

// ---- the stretch ----

TStrechDepthDlg::TStrechDepthDlg(Notifier& notifier, QWidget* parent) : QDialog(parent), notifier_(&notifier) {
  setObjectName("TStrechDepthDlg");
  setWindowTitle(Q("Подгонка глубины по времени"));
  setModal(false);
  auto* top = new QVBoxLayout(this);
  auto* note = Label(this, "Перед подгонкой обязательно установите сдвиг глубины в 0", "NoteLbl");
  QFont bold = note->font();
  bold.setBold(true);
  note->setFont(bold);
  top->addWidget(note);

  // Made before the loop because they belong in the second group only; adding them to its grid
  // moves them from the dialog into that box.
  QPushButton* fromGraph = Button(this, "FromGraphBtn", "<--  с графика");
  QPushButton* equal = Button(this, "EqualBtn", "=");
  equal->setToolTip(Q("Необходимое начало = исходному началу"));
  const char* titles[2] = {"Исходный интервал во времени", "Необходимый интервал во времени"};
  for (int g = 0; g < 2; ++g) {
    auto* box = new QGroupBox(Q(titles[g]), this);
    box->setObjectName(g == 0 ? "SourceGb" : "TargetGb");
    auto* grid = new QGridLayout(box);
    grid->addWidget(Label(box, "", g == 0 ? "SourceFormatLbl" : "TargetFormatLbl"), 0, 1);
    for (int k = 0; k < 2; ++k) {
      // Numbers the four instants across both groups: g = 1, k = 0 gives n = 3, thus "Day3Ed" and
      // instants_[2], the start of the required interval.
      const int n = g * 2 + k + 1;
      grid->addWidget(Label(box, k == 0 ? "От" : "До"), k + 1, 0);
      auto* row = new QHBoxLayout;
      instants_[static_cast<size_t>(n - 1)] = InstantRow(box, row, n);
      row->addStretch(1);
      grid->addLayout(row, k + 1, 1);
      if (g == 1) grid->addWidget(k == 0 ? equal : fromGraph, k + 1, 2);
    }
    top->addWidget(box);
  }

  auto* buttons = new QHBoxLayout;
  QPushButton* go = Button(this, "StretchBtn", "Подогнать");
  go->setDefault(true);
  QPushButton* close = Button(this, "CloseBtn", "Закрыть");
  QPushButton* help = Button(this, "HelpBtn", "Помощь");
  buttons->addStretch(1);
  for (QPushButton* b : {go, close, help}) buttons->addWidget(b);
  top->addLayout(buttons);

  connect(fromGraph, &QPushButton::clicked, this, &TStrechDepthDlg::FromGraph);
  // Copies the source start over the required start; the two ends stay as they are.
  connect(equal, &QPushButton::clicked, this, [this] { instants_[2].CopyFrom(instants_[0]); });
  connect(go, &QPushButton::clicked, this, [this] {
    StretchFields f[4];
    for (int i = 0; i < 4; ++i) f[i] = instants_[static_cast<size_t>(i)].Read();
    // One format flag covers all four instants, which is why FromGraph refuses an interval in the
    // other format.
    if (stretch) stretch(f, dateFormat_);
  });
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  connect(help, &QPushButton::clicked, this, [this] { ShowHelp(this, kStretchHelpTopic); });
  Fill(GraphInterval{});
}

// Even indices are interval starts and odd ones ends, so the source and the required interval
// begin out equal.
void TStrechDepthDlg::Fill(const GraphInterval& interval) {
  dateFormat_ = interval.absoluteTime;
  graphStartMs_ = interval.baseTicks / kFileTimeTicksPerMs;
  for (int i = 0; i < 4; ++i)
    instants_[static_cast<size_t>(i)].Show(dateFormat_, graphStartMs_, i % 2 == 0 ? interval.begin : interval.end);
  // The hint labels have no members and are found by object name; these names must match those set
  // in the constructor, or findChild returns null.
  for (const char* name : {"SourceFormatLbl", "TargetFormatLbl"})
    findChild<QLabel*>(name)->setText(FormatHint(dateFormat_));
}

void TStrechDepthDlg::FromGraph() {
  if (!currentInterval) return;
  const GraphInterval now = currentInterval();
  // Mixing formats would make the same edits mean a date in one interval and elapsed time in the
  // other, so the fields are left alone and a warning is shown.
  if (now.absoluteTime != dateFormat_) {
    notifier_->Show("Внимание", kSameTimeFormat, MsgIcon::Warning);
    return;
  }
  // Uses the base of the interval just fetched, not graphStartMs_ from the last Fill, since the
  // graph may have changed in between.
  const int64_t start = now.baseTicks / kFileTimeTicksPerMs;
  instants_[2].Show(dateFormat_, start, now.begin);
  instants_[3].Show(dateFormat_, start, now.end);
}

void TStrechDepthDlg::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_F1) {
    ShowHelp(this, kStretchHelpTopic);
    return;
  }
  QDialog::keyPressEvent(e);
}

}  // namespace qv
