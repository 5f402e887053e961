/*
 * Builds the three-page parameters dialog in code and moves values between its widgets and the
 * settings object. FillTableColumns has to run before exec, because exec calls Load, which only
 * sets marks on column rows that already exist. One set of editors serves all the channels:
 * shownChannel_ says which record they hold, and a change of channel writes that record before the
 * next one is shown. The other pages are written together in accept, which can still refuse to
 * close over the port choice.
 */
#include "settings/ui/params_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/codepage.h"
#include "common/services.h"
#include "common/ui/qt_services.h"
#include "link/port_list.h"
#include "link/ui/port_box.h"
#include "settings/dialog_rules.h"
#include "common/ui/help_window.h"

namespace qv {

namespace {

// A maxLength of 0 leaves the editor at Qt's own limit. The parent owns the widget, so nothing
// here is deleted by hand.
QLineEdit* Edit(QWidget* parent, const char* name, int maxLength = 0) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  if (maxLength > 0) e->setMaxLength(maxLength);
  return e;
}

QCheckBox* Check(QWidget* parent, const char* name, const char* caption) {
  auto* c = new QCheckBox(QString::fromUtf8(caption), parent);
  c->setObjectName(name);
  return c;
}

std::string Text(const QLineEdit* e) { return FromQt(e->text()); }

}  // namespace

// Creates the widgets and connections only; the editors stay blank until Load fills them. The
// connections are made before any value is set, so later changes made from code run the same slots
// as the user's clicks.
TParamsDlg::TParamsDlg(CXQVLparams& params, InstrumentContext& context, Notifier& notifier, QWidget* parent)
    : QDialog(parent), params_(params), context_(context), notifier_(notifier) {
  setObjectName("TParamsDlg");
  setWindowTitle(QString::fromUtf8("Параметры программы"));
  resize(498, 300);
  auto* root = new QVBoxLayout(this);
  pages_ = new QTabWidget(this);
  pages_->setObjectName("Pages");
  root->addWidget(pages_);

  // Channels.
  auto* chan = new QWidget(pages_);
  chan->setObjectName("GrChanTs");
  auto* chanForm = new QFormLayout(chan);
  ChanelsCb_ = new QComboBox(chan);
  ChanelsCb_->setObjectName("ChanelsCb");
  ChanelsCb_->setMaxVisibleItems(16);
  chanForm->addRow(QString::fromUtf8("Физический канал: "), ChanelsCb_);
  KaveEd_ = Edit(chan, "KaveEd");
  chanForm->addRow(QString::fromUtf8("Коэффициент усреднения"), KaveEd_);
  DigitsEd_ = Edit(chan, "DigitsEd");
  chanForm->addRow(QString::fromUtf8("Точность представления, знаков"), DigitsEd_);
  ScalerEd_ = Edit(chan, "ScalerEd", 10);
  chanForm->addRow(QString::fromUtf8("Прозвольный масштабирующий множитель:"), ScalerEd_);
  auto* naming = new QGroupBox(QString::fromUtf8(" Обозначение канала: "), chan);
  auto* namingForm = new QFormLayout(naming);
  NameEd_ = Edit(naming, "NameEd", 16);
  UnitEd_ = Edit(naming, "UnitEd", 8);
  namingForm->addRow(QString::fromUtf8("Название:"), NameEd_);
  namingForm->addRow(QString::fromUtf8("Единица:"), UnitEd_);
  chanForm->addRow(naming);
  DoLimitLevelCb_ = Check(chan, "DoLimitLevelCb", "Ограничить значения в канале менее:");
  LimitLevelEd_ = Edit(chan, "LimitLevelEd");
  // The check box itself serves as the row's label, so the switch and the level it governs share
  // one line.
  chanForm->addRow(DoLimitLevelCb_, LimitLevelEd_);
  DoLimitRangeCb_ = Check(chan, "DoLimitRangeCb", "Устранить шум в канале в диапазоне:");
  LimitRangeEd_ = Edit(chan, "LimitRangeEd");
  RangeFromEd_ = Edit(chan, "RangeFromEd");
  // Created without a parent: addRow below hands the layout to the form, which then owns it. The
  // editors in it already belong to the page.
  auto* range = new QHBoxLayout;
  range->addWidget(new QLabel(QString::fromUtf8("±"), chan));
  range->addWidget(LimitRangeEd_);
  range->addWidget(new QLabel(QString::fromUtf8("от"), chan));
  range->addWidget(RangeFromEd_);
  chanForm->addRow(DoLimitRangeCb_, range);
  TrackNumberEd_ = Edit(chan, "TrackNumberEd");
  chanForm->addRow(QString::fromUtf8("Предпочитаемый номер дорожки графика для канала (1, 2 или 3):"), TrackNumberEd_);
  // A switched-off limit greys out its numbers. These signals come only when a box changes state,
  // so LoadChannel also sets the enabled state itself.
  connect(DoLimitLevelCb_, &QCheckBox::toggled, LimitLevelEd_, &QWidget::setEnabled);
  connect(DoLimitRangeCb_, &QCheckBox::toggled, LimitRangeEd_, &QWidget::setEnabled);
  connect(DoLimitRangeCb_, &QCheckBox::toggled, RangeFromEd_, &QWidget::setEnabled);
  // This fires for changes made from code as well as by the user, which is why Load blocks the
  // signals of the list while refilling it.
  connect(ChanelsCb_, &QComboBox::currentIndexChanged, this, &TParamsDlg::ChannelChanged);

  // Table layout.
  auto* table = new QWidget(pages_);
  table->setObjectName("TabSheet1");
  auto* tableBox = new QVBoxLayout(table);
  auto* shown = new QGroupBox(QString::fromUtf8(" Выводить в таблицу: "), table);
  auto* shownBox = new QVBoxLayout(shown);
  TblCaptionCb_ = Check(shown, "TblCaptionCb", "Заголовок");
  NColCb_ = Check(shown, "NColCb", "Столбец '№'");
  TimeColCb_ = Check(shown, "TimeColCb", "Столбец 'Время'");
  shownBox->addWidget(TblCaptionCb_);
  shownBox->addWidget(NColCb_);
  shownBox->addWidget(TimeColCb_);
  shownBox->addWidget(new QLabel(QString::fromUtf8("Отмеченные каналы:"), shown));
  ChanelsCl_ = new QListWidget(shown);
  ChanelsCl_->setObjectName("ChanelsCl");
  shownBox->addWidget(ChanelsCl_);
  tableBox->addWidget(shown);
  AutoIncCb_ = Check(table, "AutoIncCb", "Автоувеличение ширины столбца");
  tableBox->addWidget(AutoIncCb_);
  auto* tableForm = new QFormLayout;
  MinTimeStepEd_ = Edit(table, "MinTimeStepEd", 4);
  tableForm->addRow(QString::fromUtf8("Минимальный шаг по времени:"), MinTimeStepEd_);
  DelimiterCb_ = new QComboBox(table);
  DelimiterCb_->setObjectName("DelimiterCb");
  // Editable, so a separator outside the five offered can be typed; accept keeps only the first
  // character of the text.
  DelimiterCb_->setEditable(true);
  DelimiterCb_->addItems({"|", ":", ";", ",", " "});
  tableForm->addRow(QString::fromUtf8("Разделитель столбцов в файле:"), DelimiterCb_);
  tableBox->addLayout(tableForm);

  // Connection.
  auto* conn = new QWidget(pages_);
  conn->setObjectName("TabSheet2");
  auto* connBox = new QVBoxLayout(conn);
  connBox->addWidget(new QLabel(QString::fromUtf8("USB или COM порт, к которому подсоединён  прибор:"), conn));
  PribComPortCb_ = new QComboBox(conn);
  PribComPortCb_->setObjectName("PribComPortCb");
  PribComPortCb_->setMaxVisibleItems(10);
  connBox->addWidget(PribComPortCb_);
  AutoInitCb_ = Check(conn, "AutoInitCb", "Автоматически читать состояние прибора при запуске программы");
  connBox->addWidget(AutoInitCb_);
  // An addition to the form: the calibration folder ("RezFiles"), which the
  // form does not show; its default, the program's Cdata, seldom exists on a
  // first run, and the computation names this place when a file is missing.
  auto* rez = new QGroupBox(QString::fromUtf8(" Папка файлов градуировки приборов (*.rez): "), conn);
  rez->setObjectName("RezDirGb");
  auto* rezRow = new QHBoxLayout(rez);
  RezDirEd_ = Edit(rez, "RezDirEd");
  auto* browse = new QPushButton(QString::fromUtf8("Обзор..."), rez);
  browse->setObjectName("RezDirBtn");
  rezRow->addWidget(RezDirEd_, 1);
  rezRow->addWidget(browse);
  connBox->addWidget(rez);
  connBox->addStretch();
  // The chosen folder goes into the editor only and reaches the settings in accept. A cancelled
  // choice returns an empty string and leaves the text alone. Qt returns paths with forward
  // slashes, hence the conversion to the platform's form.
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString chosen =
        QFileDialog::getExistingDirectory(this, QString::fromUtf8("Папка файлов градуировки"), RezDirEd_->text());
    if (!chosen.isEmpty()) RezDirEd_->setText(QDir::toNativeSeparators(chosen));
  });

  // The order of these calls fixes the page indexes 0, 1 and 2; Load selects the connection page
  // by its index, so a page inserted before it means changing that number too.
  pages_->addTab(chan, QString::fromUtf8(" Каналы "));
  pages_->addTab(table, QString::fromUtf8("Формат таблицы"));
  pages_->addTab(conn, QString::fromUtf8("Подключение прибора"));

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* ok = new QPushButton(QString::fromUtf8("&Закрыть"), this);
  ok->setObjectName("OKBtn");
  ok->setDefault(true);
  auto* help = new QPushButton(QString::fromUtf8("&Помощь"), this);
  help->setObjectName("HelpBtn");
  buttons->addWidget(ok);
  buttons->addWidget(help);
  root->addLayout(buttons);
  // Despite its caption, which means "Close", this button stores the settings: it runs accept. As
  // the default button it also answers the Enter key.
  connect(ok, &QPushButton::clicked, this, &TParamsDlg::accept);
  connect(help, &QPushButton::clicked, this, [this] { ShowHelp(this, 100); });
  SetHelpContext(this, 100);
}

// Rebuilds the list of table columns from the instrument's channels. Row i of ChanelsCl_ and
// element i of columnChannels_ describe the same column, so both are cleared and extended
// together.
void TParamsDlg::FillTableColumns(const RawChannelSet& raw) {
  ChanelsCl_->clear();
  columnChannels_.clear();
  // Adds one row and its channel number. The item enters the list through its constructor, and the
  // list owns it. A channel with a unit is labelled "name,unit", one without a unit by its name
  // alone.
  auto entry = [this](const std::string& shortName, const std::string& unit, int channel) {
    auto* item = new QListWidgetItem(ToQt(unit.empty() ? shortName : shortName + "," + unit), ChanelsCl_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    columnChannels_.push_back(channel);
  };
  for (int k = 0; k < kRawSlotCount; ++k) {
    const TPriborChanel* ch = raw.Slot(k);
    if (!ch) continue;
    // The row is added even when no settings record has this full name. Its channel is then -1:
    // Load leaves it unchecked and accept ignores it.
    entry(ch->shortName, ch->unit, params_.FindChannelByName(ch->name));
    // One slot can give a second column under another name. This row takes its texts from the
    // settings record, so it appears only when that record is found.
    if (!ch->secondName.empty()) {
      const int n = params_.FindChannelByName(ch->secondName);
      if (n >= 0) entry(params_.PropChan[n].ShortName(), params_.PropChan[n].Unit(), n);
    }
  }
}

// Loading on each call lets the same dialog object be shown again with the current settings.
int TParamsDlg::exec() {
  Load();
  return QDialog::exec();
}

void TParamsDlg::Load() {
  // The editors may still hold texts from an earlier showing. With -1 here SaveChannel does
  // nothing, so they cannot be written into a record before LoadChannel has run, nor at all when
  // no channel has a name.
  shownChannel_ = -1;
  {
    // Clearing and refilling the list moves its current index. With the signals blocked
    // ChannelChanged does not run, and the first channel is loaded once by the explicit call after
    // this block.
    QSignalBlocker block(ChanelsCb_);
    ChanelsCb_->clear();
    // Channels without a full name are left out, so a list position is not a channel number; the
    // number travels as item data. With channels 0 and 2 named and 1 unnamed, position 1 carries
    // the number 2.
    for (int n = 0; n < kChannelCount; ++n)
      if (!params_.PropChan[n].FullName().empty()) ChanelsCb_->addItem(ToQt(params_.PropChan[n].FullName()), n);
    if (ChanelsCb_->count() > 0) ChanelsCb_->setCurrentIndex(0);
  }
  if (ChanelsCb_->count() > 0) LoadChannel(ChanelsCb_->itemData(0).toInt());

  const TableProp& t = params_.TableProp;
  for (int i = 0; i < ChanelsCl_->count(); ++i) {
    const int n = columnChannels_[static_cast<size_t>(i)];
    ChanelsCl_->item(i)->setCheckState(n >= 0 && t.columns[n] ? Qt::Checked : Qt::Unchecked);
  }
  TblCaptionCb_->setChecked(t.caption != 0);
  NColCb_->setChecked(t.rowNumber != 0);
  TimeColCb_->setChecked(t.timeColumn != 0);
  AutoIncCb_->setChecked(t.autoWidth != 0);
  MinTimeStepEd_->setText(QString::number(t.minStep));
  DelimiterCb_->setCurrentText(QString(QChar(t.separator)));
  AutoInitCb_->setChecked(params_.AutoReadState);
  RezDirEd_->setText(ToQt(params_.RezDir));

  // Without a link object the list is filled as for a serial link with no opened port.
  const ILink* link = context_.link.get();
  FillPortBox(PribComPortCb_, kWorkstationUsbPrefix, link ? link->OpenedPort() : nullptr, link ? link->Kind() : LinkKind::Serial,
              linkOptions_);
  // The stored port stays chosen wherever the list holds it, open link or
  // not: closing the dialog must not store the first port of the list.
  SelectPortItem(PribComPortCb_, params_.PortName, params_.PortSerial);
  pages_->setCurrentIndex(2);  // the connection page is shown first
}

void TParamsDlg::LoadChannel(int n) {
  if (n < 0 || n >= kChannelCount) return;
  const PropChan& p = params_.PropChan[n];
  KaveEd_->setText(QString::number(p.averaging));
  DigitsEd_->setText(QString::number(p.decimals));
  ScalerEd_->setText(ToQt(FixedText(p.scale, 6)));
  DoLimitLevelCb_->setChecked(p.lowerLimitOn != 0);
  // Set directly because setChecked sends no signal when the state stays the same. On the first
  // load of a channel with its limit off, the box is already unchecked and the editor would
  // otherwise stay enabled.
  LimitLevelEd_->setEnabled(p.lowerLimitOn != 0);
  LimitLevelEd_->setText(ToQt(FixedText(p.lowerLimit, 1)));
  DoLimitRangeCb_->setChecked(p.noiseOn != 0);
  LimitRangeEd_->setEnabled(p.noiseOn != 0);
  RangeFromEd_->setEnabled(p.noiseOn != 0);
  LimitRangeEd_->setText(ToQt(FixedText(p.noiseHalfWidth, 1)));
  RangeFromEd_->setText(ToQt(FixedText(p.noiseCentre, 1)));
  TrackNumberEd_->setText(ToQt(TrackText(p.track)));
  NameEd_->setText(ToQt(p.ShortName()));
  UnitEd_->setText(ToQt(p.Unit()));
  // Set last, once the editors hold this record; from here on SaveChannel writes them back to
  // channel n.
  shownChannel_ = n;
  KaveEd_->setProperty("tag", n);
}

// Writes the editors into record n, converting each text through its Read function. A number out
// of range, such as the -1 set by Load, is ignored.
void TParamsDlg::SaveChannel(int n) {
  if (n < 0 || n >= kChannelCount) return;
  PropChan& p = params_.PropChan[n];
  p.averaging = ReadAveraging(Text(KaveEd_));
  p.decimals = ReadDigits(Text(DigitsEd_));
  // Channel 1 takes its digits from channel 0 whenever channel 0 is saved: "2" entered for channel
  // 0 stores 2 in both records. A different value for channel 1 lasts only until the next save of
  // channel 0.
  if (n == 0) params_.PropChan[1].decimals = p.decimals;
  p.scale = ReadMultiplier(Text(ScalerEd_));
  p.lowerLimitOn = DoLimitLevelCb_->isChecked() ? 1 : 0;
  // The level is read only while its box is checked; switching the limit off keeps the stored
  // number for later use. The noise band below follows the same rule.
  if (p.lowerLimitOn) p.lowerLimit = ReadLevel(Text(LimitLevelEd_));
  p.noiseOn = DoLimitRangeCb_->isChecked() ? 1 : 0;
  if (p.noiseOn) {
    p.noiseHalfWidth = ReadLevel(Text(LimitRangeEd_));
    p.noiseCentre = ReadLevel(Text(RangeFromEd_));
  }
  p.track = ReadTrack(Text(TrackNumberEd_));
  p.SetShortName(KeepCharacters(Text(NameEd_), 15));
  p.SetUnit(KeepCharacters(Text(UnitEd_), 15));
}

void TParamsDlg::ChannelChanged(int index) {
  if (index < 0) return;
  // The save must come first, since LoadChannel overwrites the editors and shownChannel_. The
  // edits go into the settings at once, without waiting for accept.
  SaveChannel(shownChannel_);
  LoadChannel(ChanelsCb_->itemData(index).toInt());
}

void TParamsDlg::accept() {
  // Only the channel now on display still needs saving; the ones shown earlier were written when
  // the user left them.
  SaveChannel(shownChannel_);
  TableProp& t = params_.TableProp;
  for (int i = 0; i < ChanelsCl_->count(); ++i) {
    const int n = columnChannels_[static_cast<size_t>(i)];
    // Columns of channels that have no row here keep their stored flags. If two rows carry the
    // same channel, the later row decides.
    if (n >= 0) t.columns[n] = ChanelsCl_->item(i)->checkState() == Qt::Checked ? 1 : 0;
  }
  t.caption = TblCaptionCb_->isChecked();
  t.rowNumber = NColCb_->isChecked();
  t.timeColumn = TimeColCb_->isChecked();
  t.autoWidth = AutoIncCb_->isChecked();
  t.minStep = ReadMinTimeStep(FromQt(MinTimeStepEd_->text()));
  const QString sep = DelimiterCb_->currentText();
  // The record holds the separator as a single 1251 byte, so only the first character counts: ";x"
  // stores ";". An empty text, or a conversion that gives nothing, keeps the previous separator.
  if (!sep.isEmpty()) {
    const std::string one = Utf8ToCp1251(FromQt(sep.left(1)));
    if (!one.empty()) t.separator = static_cast<uint8_t>(one[0]);
  }
  params_.AutoReadState = AutoInitCb_->isChecked();
  const QString rezDir = RezDirEd_->text().trimmed();
  // A blank folder keeps the stored one, so this field cannot clear the setting.
  if (!rezDir.isEmpty()) params_.RezDir = FromQt(rezDir);
  context_.identified = false;  // the next instrument action opens the chosen port anew

  // With the tag zero or not set, the text of the list is not taken as a port and the stored port
  // stays.
  if (PribComPortCb_->property("tag").toInt() != 0) {
    PortChoice choice = ParsePortItem(FromQt(PribComPortCb_->currentText()));
    if (choice.result == PortChoice::Result::Refused) {
      notifier_.Show("Ошибка", kChooseOtherPortText, MsgIcon::Error);
      // Returning before QDialog::accept keeps the dialog open for another choice. Everything
      // above is already in the settings by now, and only the port name and serial keep their old
      // values; the next accept writes it all again.
      return;
    }
    params_.PortName = choice.name;
    params_.PortSerial = choice.serial;
  }
  QDialog::accept();
}

}  // namespace qv
