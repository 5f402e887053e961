/*
 * Edits one instruction, for either instrument model, in a form with a waiting page and a
 * measuring page. Prepare chooses a layout for the instrument, ApplyLayout shows the controls that
 * belong to it, and Load then fills them; the order matters because Load consults layout_ and the
 * gauge list is rebuilt before its value is set. On OK, Entries gathers the controls into an
 * EditorEntries, and ApplyEditor decides whether they are refused, lead to a question or are
 * accepted. Only acceptance stores the records and closes the dialog.
 */
#include "instrument/ui/setup_ins_dlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/ui/help_window.h"
#include "common/ui/qt_services.h"

namespace qv {

namespace {

constexpr int kHelpTopic = 500;

QString U(const char* s) { return QString::fromUtf8(s); }

// Returns the same pointer with its own type, so a widget can be created, named and assigned in
// one expression.
template <typename W>
W* Named(W* w, const char* name) {
  w->setObjectName(name);
  return w;
}

QLineEdit* EditField(QWidget* parent, const char* name, int width = 48) {
  auto* e = Named(new QLineEdit(parent), name);
  e->setFixedWidth(width);
  return e;
}

// A row of a label, a control and its unit, kept to the left.
QWidget* Row(QWidget* parent, const char* name, std::initializer_list<QWidget*> widgets) {
  auto* w = Named(new QWidget(parent), name);
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  for (QWidget* c : widgets) {
    // The controls come with the page as parent and the labels with none. Moving them into the row
    // makes it their owner, and hiding the row hides them all.
    c->setParent(w);
    l->addWidget(c);
  }
  l->addStretch(1);
  return w;
}

// Builds one radio button per item and returns the box; the button group comes back through the
// last parameter and is owned by the box.
QGroupBox* RadioGroup(QWidget* parent, const char* name, const char* title, const std::vector<std::string>& items,
                      QButtonGroup*& group) {
  auto* box = Named(new QGroupBox(U(title), parent), name);
  auto* l = new QVBoxLayout(box);
  group = new QButtonGroup(box);
  int i = 0;
  for (const std::string& item : items) {
    auto* b = new QRadioButton(ToQt(item), box);
    b->setObjectName(QString("%1Item%2").arg(name).arg(i));
    // The item text is the button's identity: Chosen, Choose and ApplyLayout compare this
    // property, so they do not depend on button positions.
    b->setProperty("item", ToQt(item));
    group->addButton(b, i++);
    l->addWidget(b);
  }
  return box;
}

}  // namespace

// The notifier is kept by reference and must outlive the dialog.
TSetupInsDlg::TSetupInsDlg(Notifier& notifier, QWidget* parent) : QDialog(parent), notifier_(notifier) {
  setObjectName("TSetupInsDlg");
  setWindowTitle(U("Настройка инструкции"));
  Build();
}

// Creates the controls of both models once; later calls of Prepare only show, hide and refill
// them. The starting texts set here are replaced by Load.
void TSetupInsDlg::Build() {
  auto* root = new QVBoxLayout(this);
  auto* head = new QHBoxLayout;
  head->addWidget(new QLabel(U("Режим работы прибора:"), this));
  ModeNamelbl = Named(new QLabel(this), "ModeNamelbl");
  QFont bold = ModeNamelbl->font();
  bold.setBold(true);
  ModeNamelbl->setFont(bold);
  head->addWidget(ModeNamelbl, 1);
  root->addLayout(head);

  PageControl1 = Named(new QTabWidget(this), "PageControl1");
  root->addWidget(PageControl1);

  // Waiting.
  WaitTs = Named(new QWidget, "WaitTs");
  auto* wl = new QVBoxLayout(WaitTs);
  WaitVarRg = RadioGroup(WaitTs, "WaitVarRg", " Режим ожидания: ", WaitModeItems(), waitGroup_);
  wl->addWidget(WaitVarRg);
  WaitPorogEd = EditField(WaitTs, "WaitPorogEd");
  WaitPorogUnitlbl = Named(new QLabel(U("МПа")), "WaitPorogUnitlbl");
  WaitPorogPnl = Row(WaitTs, "WaitPorogPnl", {new QLabel(U("Порог:")), WaitPorogEd, WaitPorogUnitlbl});
  wl->addWidget(WaitPorogPnl);
  CheckPEd = EditField(WaitTs, "CheckPEd");
  CheckPEd->setText("30");
  CPIntPnl = Row(WaitTs, "CPIntPnl", {new QLabel(U("Интервал проверки порога:")), CheckPEd, new QLabel(U("c."))});
  wl->addWidget(CPIntPnl);
  VODayEd = EditField(WaitTs, "VODayEd", 40);
  VOHourEd = EditField(WaitTs, "VOHourEd", 40);
  VOMinuteEd = EditField(WaitTs, "VOMinuteEd", 40);
  VOSecondEd = EditField(WaitTs, "VOSecondEd", 40);
  VOPnl = Row(WaitTs, "VOPnl",
              {new QLabel(U("Время ожидания:")), VODayEd, new QLabel(U("дней")), VOHourEd, new QLabel(U("ч.")),
               VOMinuteEd, new QLabel(U("мин.")), VOSecondEd, new QLabel(U("с."))});
  wl->addWidget(VOPnl);
  wl->addStretch(1);
  // The page was created without a parent; addTab gives it to the tab widget, which then owns it.
  PageControl1->addTab(WaitTs, ToQt(kWaitPageCaption));

  // Measuring.
  DoTs = Named(new QWidget, "DoTs");
  auto* dl = new QVBoxLayout(DoTs);
  auto* modes = new QHBoxLayout;
  WorkVarRg = RadioGroup(DoTs, "WorkVarRg", " Режим измерения: ", WorkModeItems(), workGroup_);
  modes->addWidget(WorkVarRg);
  // Takes the place of WorkVarRg when the layout is a ring one: there is no mode to choose then,
  // only this explanation. ApplyLayout shows one of the two.
  WellHeadModeRg = Named(new QGroupBox(U(" Режим измерения:"), DoTs), "WellHeadModeRg");
  auto* ring = new QLabel(U("Непрерывное измерение выбранных каналов с заполнением памяти прибора по кольцу, т.е. "
                            "при заполнении всей свободной памяти прибора будет происходить перезапись самах "
                            "старых измерений более новыми."),
                          WellHeadModeRg);
  ring->setWordWrap(true);
  (new QVBoxLayout(WellHeadModeRg))->addWidget(ring);
  modes->addWidget(WellHeadModeRg);
  auto* limits = new QVBoxLayout;
  PorogEd = EditField(DoTs, "PorogEd");
  Unitlbl = Named(new QLabel(U("МПа")), "Unitlbl");
  PorogPnl = Row(DoTs, "PorogPnl", {new QLabel(U("Порог:")), PorogEd, Unitlbl});
  limits->addWidget(PorogPnl);
  NumPEd = EditField(DoTs, "NumPEd");
  NumPEd->setText("1");
  TimeUnitCb = Named(new QComboBox(DoTs), "TimeUnitCb");
  for (const std::string& u : TimeUnitItems()) TimeUnitCb->addItem(ToQt(u));
  TimeUnitCb->setCurrentIndex(editor::kMinutes);
  TimePnl = Row(DoTs, "TimePnl", {new QLabel(U("Время:")), NumPEd, TimeUnitCb});
  limits->addWidget(TimePnl);
  limits->addStretch(1);
  modes->addLayout(limits, 1);
  dl->addLayout(modes);

  auto* channels = Named(new QGroupBox(U(" Измеряемые каналы и интервалы измерения  "), DoTs), "ChannelsGb");
  auto* cl = new QVBoxLayout(channels);
  auto* grid = new QGridLayout;
  ManCb = Named(new QCheckBox(U("Манометр-Термометр"), channels), "ManCb");
  ManCb->setToolTip(U("Измеряет давление и температуру"));
  ManCb->setTristate(true);
  ManCb->setCheckState(Qt::PartiallyChecked);
  // A click would move the box to another state, so it is put straight back. The gauge therefore
  // cannot be switched off, and Entries reads only its interval.
  connect(ManCb, &QCheckBox::clicked, this, [this] { ManCb->setCheckState(Qt::PartiallyChecked); });
  ManICb = Named(new QComboBox(channels), "ManICb");
  // The user may type an interval that is not in the list, so Entries reads the text and not the
  // index.
  ManICb->setEditable(true);
  ManICb->setFixedWidth(72);
  Manlbl = Named(new QLabel(U("с"), channels), "Manlbl");
  grid->addWidget(ManCb, 0, 0);
  grid->addWidget(ManICb, 0, 1);
  grid->addWidget(Manlbl, 0, 2);
  TermCb = Named(new QCheckBox(U("Малоинерционный Термометр"), channels), "TermCb");
  TermIEd = EditField(channels, "TermIEd");
  Termlbl = Named(new QLabel(U("с"), channels), "Termlbl");
  grid->addWidget(TermCb, 1, 0);
  grid->addWidget(TermIEd, 1, 1);
  grid->addWidget(Termlbl, 1, 2);
  grid->setColumnStretch(3, 1);
  cl->addLayout(grid);

  NoisePnl = Named(new QWidget(channels), "NoisePnl");
  auto* nl = new QHBoxLayout(NoisePnl);
  nl->setContentsMargins(0, 0, 0, 0);
  NoiseCb = Named(new QCheckBox(U("Шумомер 7 параметров"), NoisePnl), "NoiseCb");
  NoiseICb = Named(new QComboBox(NoisePnl), "NoiseICb");
  for (const std::string& n : NoiseItems()) NoiseICb->addItem(ToQt(n));
  NoiseICb->setCurrentIndex(editor::kNoiseHalf);
  nl->addWidget(NoiseCb);
  nl->addWidget(NoiseICb);
  nl->addStretch(1);
  cl->addWidget(NoisePnl);

  StdChPnl = Named(new QWidget(channels), "StdChPnl");
  auto* sg = new QGridLayout(StdChPnl);
  sg->setContentsMargins(0, 0, 0, 0);
  // Builds one row of the standard panel and stores the three widgets in the members passed by
  // reference: tick box, interval field and unit.
  auto channel = [&](int row, QCheckBox*& cb, const char* cbName, const char* text, QLineEdit*& ed,
                     const char* edName, QLabel*& lbl, const char* lblName) {
    cb = Named(new QCheckBox(U(text), StdChPnl), cbName);
    ed = EditField(StdChPnl, edName);
    lbl = Named(new QLabel(U("с"), StdChPnl), lblName);
    sg->addWidget(cb, row, 0);
    sg->addWidget(ed, row, 1);
    sg->addWidget(lbl, row, 2);
  };
  channel(0, RistCb, "RistCb", "РИСТ", RistIEd, "RistIEd", Ristlbl, "Ristlbl");
  channel(1, VlagCb, "VlagCb", "Влагомер", VlagIEd, "VlagIEd", Vlaglbl, "Vlaglbl");
  channel(2, StiCb, "StiCb", "СТИ (СТД)", StiIEd, "StiIEd", Stilbl, "Stilbl");
  GKCb = Named(new QCheckBox(U("ГК"), StdChPnl), "GKCb");
  LMCb = Named(new QCheckBox(U("ЛМ"), StdChPnl), "LMCb");
  RashodCb = Named(new QCheckBox(U("Расходомер"), StdChPnl), "RashodCb");
  // One label for the three channels beside it, which have a tick box but no interval field.
  GKLMRashodlbl = Named(new QLabel(U("1 с"), StdChPnl), "GKLMRashodlbl");
  sg->addWidget(GKCb, 0, 4);
  sg->addWidget(LMCb, 1, 4);
  sg->addWidget(RashodCb, 2, 4);
  sg->addWidget(GKLMRashodlbl, 1, 5);
  sg->setColumnMinimumWidth(3, 24);
  sg->setColumnStretch(6, 1);
  cl->addWidget(StdChPnl);
  dl->addWidget(channels);
  dl->addStretch(1);
  PageControl1->addTab(DoTs, ToQt(kMeasurePageCaption));

  for (QLineEdit* e : {TermIEd, RistIEd, VlagIEd, StiIEd}) e->setText("1");
  for (QLineEdit* e : {VODayEd, VOHourEd, VOMinuteEd, VOSecondEd}) e->setText("0");

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* ok = Named(new QPushButton("OK", this), "OKBtn");
  ok->setDefault(true);
  auto* cancel = Named(new QPushButton(U("Отменить"), this), "CancelBtn");
  auto* help = Named(new QPushButton(U("Помощь"), this), "HelpBtn");
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addWidget(help);
  root->addLayout(buttons);
  // OK goes to OkClick and not directly to accept, because the entries may still be refused.
  connect(ok, &QPushButton::clicked, this, &TSetupInsDlg::OkClick);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [this] { ShowHelp(this, kHelpTopic); });
  // Connected only after everything is built: adding the first tab already changes the current
  // page, and the handlers use controls from both pages.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageChanged(); });
  // idClicked reports the user's clicks only, so buttons checked by Choose do not run the handler;
  // Load ends with PageChanged for that reason.
  connect(waitGroup_, &QButtonGroup::idClicked, this, [this] { WaitModeChanged(); });
  connect(workGroup_, &QButtonGroup::idClicked, this, [this] { MeasureModeChanged(); });
}

// Gives an empty string when no button of the group is checked.
std::string TSetupInsDlg::Chosen(QButtonGroup* group) const {
  QAbstractButton* b = group->checkedButton();
  return b ? FromQt(b->property("item").toString()) : std::string();
}

// Checking a button releases the others of its group. If no item matches, the earlier choice stays
// checked.
void TSetupInsDlg::Choose(QButtonGroup* group, const std::string& item) {
  for (QAbstractButton* b : group->buttons())
    if (FromQt(b->property("item").toString()) == item) b->setChecked(true);
}

// Fits the shared form to layout_, mainly by showing and hiding. Must run before Load, which
// writes the values.
void TSetupInsDlg::ApplyLayout() {
  const EditorLayout& L = layout_;
  for (QAbstractButton* b : waitGroup_->buttons())
    b->setVisible(std::count(L.waitItems.begin(), L.waitItems.end(), FromQt(b->property("item").toString())) > 0);
  for (QAbstractButton* b : workGroup_->buttons())
    b->setVisible(std::count(L.workItems.begin(), L.workItems.end(), FromQt(b->property("item").toString())) > 0);
  // Clearing also loses the text of the gauge combo box; Load puts the value in afterwards.
  ManICb->clear();
  for (const std::string& item : L.gaugeItems) ManICb->addItem(ToQt(item));
  for (QWidget* w : std::initializer_list<QWidget*>{ManCb, ManICb, Manlbl}) w->setVisible(L.gauge);
  for (QWidget* w : std::initializer_list<QWidget*>{TermCb, TermIEd, Termlbl}) w->setVisible(L.term);
  // Exactly one of the two panels is shown. The noise panel needs noisePanel without secondModel;
  // with both flags set the standard panel appears.
  NoisePnl->setVisible(L.noisePanel && !L.secondModel);
  StdChPnl->setVisible(!L.noisePanel || L.secondModel);
  // The second model gets only the tick boxes of the next three channels, without interval fields
  // or units.
  const bool thirdEdits = !L.secondModel;
  for (auto [cb, ed, lbl, shown] : {std::tuple<QWidget*, QWidget*, QWidget*, bool>{RistCb, RistIEd, Ristlbl, L.rist},
                                    {VlagCb, VlagIEd, Vlaglbl, L.vlag},
                                    {StiCb, StiIEd, Stilbl, L.sti}}) {
    cb->setVisible(shown);
    ed->setVisible(shown && thirdEdits);
    lbl->setVisible(shown && thirdEdits);
  }
  LMCb->setVisible(L.lm);
  GKCb->setVisible(L.gk);
  RashodCb->setVisible(L.rashod);
  // Entries reads hidden boxes as well, so a tick left from another instrument would otherwise be
  // reported for a channel that is not offered.
  if (!L.rashod) RashodCb->setChecked(false);
  GKLMRashodlbl->setVisible(L.oneSecondLabel);
  WorkVarRg->setVisible(!L.ring);
  WellHeadModeRg->setVisible(L.ring);
  // The tab is hidden and not removed, so WaitTs stays in the tab widget and its index can still
  // be found at the next Prepare.
  PageControl1->setTabVisible(PageControl1->indexOf(WaitTs), L.waitPage);
}

// Collects both pages in full, hidden controls included, as raw text, ticks and indexes. Nothing
// is checked or converted here; that is left to ApplyEditor.
EditorEntries TSetupInsDlg::Entries() const {
  EditorEntries e;
  e.page = PageControl1->currentWidget() == WaitTs ? EditorPage::Wait : EditorPage::Measure;
  e.waitMode = Chosen(waitGroup_);
  e.workMode = Chosen(workGroup_);
  e.WaitPorogEd = FromQt(WaitPorogEd->text());
  e.CheckPEd = FromQt(CheckPEd->text());
  e.VODayEd = FromQt(VODayEd->text());
  e.VOHourEd = FromQt(VOHourEd->text());
  e.VOMinuteEd = FromQt(VOMinuteEd->text());
  e.VOSecondEd = FromQt(VOSecondEd->text());
  e.PorogEd = FromQt(PorogEd->text());
  e.NumPEd = FromQt(NumPEd->text());
  e.TimeUnitCb = TimeUnitCb->currentIndex();
  e.ManICb = FromQt(ManICb->currentText());
  e.TermCb = TermCb->isChecked();
  e.NoiseCb = NoiseCb->isChecked();
  e.RistCb = RistCb->isChecked();
  e.VlagCb = VlagCb->isChecked();
  e.StiCb = StiCb->isChecked();
  e.LMCb = LMCb->isChecked();
  e.GKCb = GKCb->isChecked();
  e.RashodCb = RashodCb->isChecked();
  e.TermIEd = FromQt(TermIEd->text());
  e.RistIEd = FromQt(RistIEd->text());
  e.VlagIEd = FromQt(VlagIEd->text());
  e.StiIEd = FromQt(StiIEd->text());
  e.NoiseICb = NoiseICb->currentIndex();
  return e;
}

// The counterpart of Entries. It runs when the dialog is prepared and again when the user agrees
// to a proposal in OkClick.
void TSetupInsDlg::Load(const EditorEntries& e) {
  // Setting the page below can emit currentChanged while the fields are half filled. The flag
  // makes the handlers return at once until all values are in.
  loading_ = true;
  Choose(waitGroup_, e.waitMode);
  Choose(workGroup_, e.workMode);
  WaitPorogEd->setText(ToQt(e.WaitPorogEd));
  CheckPEd->setText(ToQt(e.CheckPEd));
  VODayEd->setText(ToQt(e.VODayEd));
  VOHourEd->setText(ToQt(e.VOHourEd));
  VOMinuteEd->setText(ToQt(e.VOMinuteEd));
  VOSecondEd->setText(ToQt(e.VOSecondEd));
  PorogEd->setText(ToQt(e.PorogEd));
  NumPEd->setText(ToQt(e.NumPEd));
  TimeUnitCb->setCurrentIndex(e.TimeUnitCb);
  // The box is editable, so a value missing from the gauge list still appears as its text.
  ManICb->setCurrentText(ToQt(e.ManICb));
  TermCb->setChecked(e.TermCb);
  NoiseCb->setChecked(e.NoiseCb);
  RistCb->setChecked(e.RistCb);
  VlagCb->setChecked(e.VlagCb);
  StiCb->setChecked(e.StiCb);
  LMCb->setChecked(e.LMCb);
  GKCb->setChecked(e.GKCb);
  // The second condition keeps a hidden box unticked, in line with ApplyLayout.
  RashodCb->setChecked(e.RashodCb && layout_.rashod);
  TermIEd->setText(ToQt(e.TermIEd));
  RistIEd->setText(ToQt(e.RistIEd));
  VlagIEd->setText(ToQt(e.VlagIEd));
  StiIEd->setText(ToQt(e.StiIEd));
  NoiseICb->setCurrentIndex(e.NoiseICb);
  // An instruction that asks for the waiting page opens on the measuring page if the layout has no
  // waiting page.
  PageControl1->setCurrentWidget(e.page == EditorPage::Wait && layout_.waitPage ? WaitTs : DoTs);
  loading_ = false;
  // Called after the flag is cleared, or it would return at once. It brings heading, rows and
  // units up to date even when the page has not changed and no signal came.
  PageChanged();
}

// Copies the tab's caption into the heading and refreshes the rows of the page now shown; the
// other page is refreshed when the user turns to it.
void TSetupInsDlg::PageChanged() {
  if (loading_) return;
  const bool wait = PageControl1->currentWidget() == WaitTs;
  ModeNamelbl->setText(PageControl1->tabText(PageControl1->currentIndex()));
  if (wait)
    WaitModeChanged();
  else
    MeasureModeChanged();
}

// A waiting mode uses either a threshold with its checking interval or a waiting time, so one set
// of rows replaces the other.
void TSetupInsDlg::WaitModeChanged() {
  if (loading_) return;
  const ModeView v = WaitModeView(Chosen(waitGroup_));
  WaitPorogPnl->setVisible(v.threshold);
  CPIntPnl->setVisible(v.threshold);
  VOPnl->setVisible(!v.threshold);
  if (v.threshold) {
    WaitPorogUnitlbl->setText(ToQt(v.unit));
    // The default goes only into a blank field, and spaces count as blank. A number already typed
    // survives a change of mode.
    if (WaitPorogEd->text().trimmed().isEmpty()) WaitPorogEd->setText(ToQt(v.defaultThreshold));
  }
}

// Threshold and time are independent here, so a mode may show both rows, one or none. A ring
// layout hides both whatever the mode.
void TSetupInsDlg::MeasureModeChanged() {
  if (loading_) return;
  const ModeView v = MeasureModeView(Chosen(workGroup_));
  PorogPnl->setVisible(v.threshold && !layout_.ring);
  TimePnl->setVisible(v.time && !layout_.ring);
  if (v.threshold) {
    Unitlbl->setText(ToQt(v.unit));
    if (PorogEd->text().trimmed().isEmpty()) PorogEd->setText(ToQt(v.defaultThreshold));
  }
}

// Sets the dialog up without showing it. layout_ has to be made first, since ApplyLayout,
// LoadEditor and Load all work from it.
void TSetupInsDlg::Prepare(const InstructionRecord& start, const InstrumentId& id, const std::string& suffix) {
  setWindowTitle(U("Настройка инструкции") + ToQt(suffix));
  id_ = id;
  layout_ = MakeEditorLayout(id);
  ApplyLayout();
  Load(LoadEditor(start, layout_));
}

// Same steps for the second model. id_ keeps its earlier value, and OkClick uses
// layout_.secondModel to choose between the two ids.
void TSetupInsDlg::Prepare(const SecondModelInstruction& start, const SecondModelId& id, const std::string& suffix) {
  setWindowTitle(U("Настройка инструкции") + ToQt(suffix));
  secondId_ = id;
  layout_ = MakeEditorLayout(id);
  ApplyLayout();
  Load(LoadEditor(start, layout_));
}

// Blocks until the dialog closes. The stored record belongs to this edit only when the result is
// true; after a cancel it is still the one from before.
bool TSetupInsDlg::Edit(const InstructionRecord& start, const InstrumentId& id, const std::string& suffix) {
  Prepare(start, id, suffix);
  return exec() == QDialog::Accepted;
}

bool TSetupInsDlg::Edit(const SecondModelInstruction& start, const SecondModelId& id, const std::string& suffix) {
  Prepare(start, id, suffix);
  return exec() == QDialog::Accepted;
}

// The dialog closes only in the accepted case. After a refusal the entries stay as typed, so the
// user can correct them.
void TSetupInsDlg::OkClick() {
  const EditorEntries e = Entries();
  const EditorOutcome o = layout_.secondModel ? ApplyEditor(e, secondId_, layout_) : ApplyEditor(e, id_, layout_);
  switch (o.kind) {
    case EditorOutcome::Refused:
      notifier_.Message(o.message);
      return;
    case EditorOutcome::Question:
      // Yes puts the proposed record into the form but does not accept it; the user sees the
      // changed values and presses OK again. Any other answer leaves the entries alone.
      if (notifier_.Message(o.message) == MsgAnswer::Yes)
        Load(layout_.secondModel ? LoadEditor(o.second, layout_) : LoadEditor(o.record, layout_));
      return;
    case EditorOutcome::Accepted:
      // Acceptance can come with a message, which is shown for information; its answer is not
      // used.
      if (o.hasMessage) notifier_.Message(o.message);
      // Both records are stored whichever model was edited, so the caller must read the one that
      // matches the Edit overload it called.
      record_ = o.record;
      second_ = o.second;
      accept();
      return;
  }
}

}  // namespace qv
