/*
 * Builds a dialog with a page for the graph's look and one for the look of single channels, and
 * moves values between its widgets and params_. SetChannels fills the channel list, and exec loads
 * both pages before the dialog opens. The channel page shows one channel at a time: its values are
 * stored when another channel is picked and once more in accept, while the graph page is stored in
 * accept alone. Colours are held by the panels themselves and the font by font_ until then.
 */
#include "graph/ui/gr_prop_dlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/services.h"
#include "common/ui/qt_services.h"
#include "settings/dialog_rules.h"
#include "common/ui/help_window.h"

namespace qv {

namespace {

// The parent owns the button and deletes it. The object name is what findChild and style sheets
// can reach it by.
QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
  auto* b = new QPushButton(QString::fromUtf8(caption), parent);
  b->setObjectName(name);
  return b;
}

QFrame* ColourPanel(QWidget* parent, const char* name) {
  auto* f = new QFrame(parent);
  f->setObjectName(name);
  f->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  // Makes Qt paint the panel with its Window colour, the role SetPanelColour changes; without it
  // the chosen colour could stay invisible.
  f->setAutoFillBackground(true);
  f->setMinimumSize(40, 20);
  return f;
}

QColor ToColor(int32_t c) { return QColor(ColorRed(c), ColorGreen(c), ColorBlue(c)); }
// The reverse of ToColor; any transparency of the colour is lost.
int32_t FromColor(const QColor& c) {
  return WinColor(static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()), static_cast<uint8_t>(c.blue()));
}

// General format with 6 significant digits.
QString General(double v) { return QString::number(v, 'g', 6); }

}  // namespace

// The colour is read from a property and not from the palette, so the stored number comes back
// exactly. A panel that was never given one reads as 0.
int32_t PanelColour(const QFrame* panel) { return panel->property("colour").toInt(); }

// Sets the property and the palette together. Painting a panel in another way would leave
// PanelColour returning the old value.
void SetPanelColour(QFrame* panel, int32_t colour) {
  panel->setProperty("colour", colour);
  QPalette pal = panel->palette();
  pal.setColor(QPalette::Window, ToColor(colour));
  panel->setPalette(pal);
}

// Widgets get a Qt parent and are deleted with it, so the pointers kept as members need no
// cleanup. Signals are connected to functions that run only on a user's action or a change of the
// list, after construction.
TGrPropDlg::TGrPropDlg(CXQVLparams& params, Notifier& notifier, QWidget* parent)
    : QDialog(parent), params_(params), notifier_(notifier) {
  setObjectName("TGrPropDlg");
  setWindowTitle(QString::fromUtf8("Настройка графика и каналов"));
  SetHelpContext(this, 600);  // F1 opens the topic of the "Помощь" button
  resize(427, 351);
  auto* root = new QVBoxLayout(this);
  pages_ = new QTabWidget(this);
  pages_->setObjectName("Pages");
  root->addWidget(pages_);

  auto* graph = new QWidget(pages_);
  graph->setObjectName("GrViewTs");
  auto* g = new QGridLayout(graph);
  auto* kind = new QGroupBox(QString::fromUtf8("Тип графика"), graph);
  kind->setObjectName("GrTypeRg");
  auto* kindRow = new QHBoxLayout(kind);
  horizontal_ = new QRadioButton(QString::fromUtf8("Горизонтальный"), kind);
  vertical_ = new QRadioButton(QString::fromUtf8("Вертикальный"), kind);
  horizontal_->setObjectName("GrTypeHorizontal");
  vertical_->setObjectName("GrTypeVertical");
  kindRow->addWidget(horizontal_);
  kindRow->addWidget(vertical_);
  g->addWidget(kind, 0, 0, 1, 3);
  // The last widget placed in each line of the grid advances row, so a new line has to do the same
  // or the next one lands on top of it.
  int row = 1;
  g->addWidget(new QLabel(QString::fromUtf8("Шрифт текста:"), graph), row, 0);
  Facenamelbl_ = new QLabel(graph);
  Facenamelbl_->setObjectName("Facenamelbl");
  g->addWidget(Facenamelbl_, row, 1);
  QPushButton* fontBtn = Button(graph, "FontBtn", "Изменить");
  g->addWidget(fontBtn, row++, 2);
  // field points to the member that receives the new panel, which lets one loop create three lines
  // and still fill the named members.
  struct ColourRow {
    const char* label;
    const char* panel;
    const char* button;
    QFrame** field;
  } colours[] = {{"Цвет осей", "AxisClrPnl", "AxisClrBtn", &AxisClrPnl_},
                 {"Цвет фона", "BackgrClrPnl", "BackgrClrBtn", &BackgrClrPnl_},
                 {"Цвет сетки", "GridClrPnl", "GridClrBtn", &GridClrPnl_}};
  for (const ColourRow& c : colours) {
    g->addWidget(new QLabel(QString::fromUtf8(c.label), graph), row, 0);
    *c.field = ColourPanel(graph, c.panel);
    g->addWidget(*c.field, row, 1);
    QPushButton* b = Button(graph, c.button, "Изменить");
    // The handler runs long after this loop and the local table are gone, so it captures the panel
    // pointer itself and not the table's entry.
    QFrame* panel = *c.field;
    connect(b, &QPushButton::clicked, this, [this, panel] { PickColour(panel); });
    g->addWidget(b, row++, 2);
  }
  g->addWidget(new QLabel(QString::fromUtf8("Деления сетки"), graph), row, 0);
  GridCountCb_ = new QComboBox(graph);
  GridCountCb_->setObjectName("GridCountCb");
  // The index chosen here goes through GridMode and comes from GridItem, so the order of the items
  // carries meaning.
  for (const char* item : kGridItems) GridCountCb_->addItem(QString::fromUtf8(item));
  g->addWidget(GridCountCb_, row++, 1, 1, 2);
  g->addWidget(new QLabel(QString::fromUtf8("Формат времени"), graph), row, 0);
  TimeFmtCb_ = new QComboBox(graph);
  TimeFmtCb_->setObjectName("TimeFmtCb");
  // The index is stored as the time format without translation: 0 for the first item, 1 for the
  // second.
  TimeFmtCb_->addItems({QString::fromUtf8("ЧЧ:ММ:СС"), QString::fromUtf8("ДД/ММ--ЧЧ:ММ:СС")});
  g->addWidget(TimeFmtCb_, row++, 1, 1, 2);
  g->addWidget(new QLabel(QString::fromUtf8("Масштаб по оси времени на деление сетки:"), graph), row++, 0, 1, 3);
  auto* scale = new QHBoxLayout;
  // Pointers to the members again, so that the loop can create the three boxes for hours, minutes
  // and seconds. Two characters at most fit in each.
  for (auto [field, name, unit] : {std::tuple{&XScaleHEd_, "XScaleHEd", "ч"}, std::tuple{&XScaleMEd_, "XScaleMEd", "мин"},
                                   std::tuple{&XScaleSEd_, "XScaleSEd", "с"}}) {
    *field = new QLineEdit("0", graph);
    (*field)->setObjectName(name);
    (*field)->setMaxLength(2);
    scale->addWidget(*field);
    scale->addWidget(new QLabel(QString::fromUtf8(unit), graph));
  }
  g->addLayout(scale, row++, 0, 1, 3);
  AutoScaleCb_ = new QCheckBox(QString::fromUtf8("Автоматически измененять масштаб по осям значений графика"), graph);
  AutoScaleCb_->setObjectName("AutoScaleCb");
  g->addWidget(AutoScaleCb_, row++, 0, 1, 3);
  // The label is renewed only when a font was accepted, and the settings are not touched until
  // accept.
  connect(fontBtn, &QPushButton::clicked, this, [this] {
    if (chooseFont(font_)) MakeFontLabel();
  });

  auto* chan = new QWidget(pages_);
  chan->setObjectName("TabSheet1");
  auto* c = new QVBoxLayout(chan);
  c->addWidget(new QLabel(QString::fromUtf8("Настройка канала: "), chan));
  ChanelCb_ = new QComboBox(chan);
  ChanelCb_->setObjectName("ChanelCb");
  c->addWidget(ChanelCb_);
  auto* look = new QGroupBox(QString::fromUtf8(" Вид канала на графике: "), chan);
  auto* lg = new QGridLayout(look);
  lg->addWidget(new QLabel(QString::fromUtf8("Минимум"), look), 0, 0);
  MinEd_ = new QLineEdit(look);
  MinEd_->setObjectName("MinEd");
  lg->addWidget(MinEd_, 0, 1);
  lg->addWidget(new QLabel(QString::fromUtf8("Единиц на шаг сетки"), look), 1, 0);
  StepEd_ = new QLineEdit(look);
  StepEd_->setObjectName("StepEd");
  lg->addWidget(StepEd_, 1, 1);
  lg->addWidget(new QLabel(QString::fromUtf8("Цвет графика"), look), 2, 0);
  GraphClrPnl_ = ColourPanel(look, "GraphClrPnl");
  lg->addWidget(GraphClrPnl_, 2, 1);
  QPushButton* graphClr = Button(look, "GraphClrBtn", "Изменить");
  connect(graphClr, &QPushButton::clicked, this, [this] { PickColour(GraphClrPnl_); });
  lg->addWidget(graphClr, 2, 2);
  lg->addWidget(new QLabel(QString::fromUtf8("Тип линии"), look), 3, 0);
  LineTypeCb_ = new QComboBox(look);
  LineTypeCb_->setObjectName("LineTypeCb");
  // As with the grid, the position in the list is turned into a line style by LineTypeCode and
  // back by LineTypeItem.
  for (const char* item : kLineTypeItems) LineTypeCb_->addItem(QString::fromUtf8(item));
  lg->addWidget(LineTypeCb_, 3, 1, 1, 2);
  ChanShowCb_ = new QCheckBox(QString::fromUtf8("Показывать канал на графике"), look);
  ChanShowCb_->setObjectName("ChanShowCb");
  lg->addWidget(ChanShowCb_, 4, 0, 1, 3);
  c->addWidget(look);
  c->addStretch();
  // Fires on changes made by code as well as by the user, which is why SetChannels and exec block
  // the list's signals.
  connect(ChanelCb_, &QComboBox::currentIndexChanged, this, &TGrPropDlg::ChannelChanged);

  // SelectPage counts on this order, with the graph page at 0 and the channel page at 1.
  pages_->addTab(graph, QString::fromUtf8("   График   "));
  pages_->addTab(chan, QString::fromUtf8("   Каналы   "));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  QPushButton* ok = Button(this, "OKBtn", "&Закрыть");
  ok->setDefault(true);
  QPushButton* help = Button(this, "HelpBtn", "&Помощь");
  buttons->addWidget(ok);
  buttons->addWidget(help);
  root->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &TGrPropDlg::accept);
  connect(help, &QPushButton::clicked, this, [this] { ShowHelp(this, 600); });

  // Both choosers are callable members that return false on cancel and then leave their argument
  // unchanged. A replacement has to keep to that, since the callers act on the result alone.
  chooseColour = [this](int32_t& colour) {
    QColor chosen = QColorDialog::getColor(ToColor(colour), this, QString(), QColorDialog::DontUseNativeDialog);
    if (!chosen.isValid()) return false;
    colour = FromColor(chosen);
    return true;
  };
  chooseFont = [this](LogFontRecord& f) {
    QFont start(ToQt(f.FaceName()));
    const int dpi = screen() ? static_cast<int>(screen()->logicalDotsPerInch()) : 96;
    // The stored height is in points, usually negative, and is turned into pixels for the screen:
    // -12 at 96 dpi gives 96 * 12 / 72 = 16. The lower bound matters because Qt does not accept a
    // pixel size of 0.
    if (f.height != 0) start.setPixelSize(std::max(1, std::abs(dpi * f.height / 72)));
    bool ok = false;
    QFont chosen = QFontDialog::getFont(&ok, start, this, QString(), QFontDialog::ScalableFonts);
    if (!ok) return false;
    // A font set in pixels has a point size of -1, so the size actually resolved is asked for
    // instead.
    int points = chosen.pointSize() > 0 ? chosen.pointSize() : QFontInfo(chosen).pointSize();
    points = std::clamp(points, 4, 48);
    f.SetFaceName(FromQt(chosen.family()));
    // Kept negative as the conversion above expects to find it; abs makes either sign work there.
    f.height = -points;
    // Only bold or normal is recorded, so a weight in between is reduced to one of these two.
    f.weight = chosen.bold() ? 700 : 400;
    f.italic = chosen.italic() ? 1 : 0;
    return true;
  };
}

void TGrPropDlg::SetChannels(const std::vector<std::pair<int, std::string>>& channels) {
  // Clearing and filling the list would otherwise run ChannelChanged while numbers_ is only partly
  // built.
  QSignalBlocker block(ChanelCb_);
  ChanelCb_->clear();
  numbers_.clear();
  for (const auto& [number, name] : channels) {
    if (number < 0 || number >= kChannelCount) continue;
    // Runs parallel to the list: entry i is the channel number of item i. Both are extended
    // together, after the range check.
    numbers_.push_back(number);
    ChanelCb_->addItem(ToQt(name), number);
  }
}

void TGrPropDlg::SelectPage(bool channelPage) { pages_->setCurrentIndex(channelPage ? 1 : 0); }

int TGrPropDlg::exec() {
  LoadGraphPage();
  // No channel is on show yet, so a SaveChannel before the first load has nothing to write and old
  // widget contents cannot reach a channel.
  shownChannel_ = -1;
  if (ChanelCb_->count() > 0) {
    QSignalBlocker block(ChanelCb_);
    ChanelCb_->setCurrentIndex(0);
    // Called directly because signals are blocked, and because setting index 0 again would not
    // send one anyway.
    LoadChannel(numbers_[0]);
  }
  return QDialog::exec();
}

void TGrPropDlg::LoadGraphPage() {
  const GraphData& g = params_.GraphData;
  (g.kind == GraphData::kVertical ? vertical_ : horizontal_)->setChecked(true);
  SetPanelColour(AxisClrPnl_, g.axisColor);
  SetPanelColour(BackgrClrPnl_, g.backColor);
  SetPanelColour(GridClrPnl_, g.gridColor);
  GridCountCb_->setCurrentIndex(GridItem(g.grid));
  font_ = g.font;
  MakeFontLabel();
  // Any other stored format selects no item, and accept then leaves that format as it was.
  TimeFmtCb_->setCurrentIndex(g.timeFormat == 0 ? 0 : g.timeFormat == 1 ? 1 : -1);
  AutoScaleCb_->setChecked(g.autoScale != 0);
  const HoursMinutesSeconds t = SplitTimeStep(g.timeStep);
  XScaleHEd_->setText(QString::number(t.hours));
  XScaleMEd_->setText(QString::number(t.minutes));
  XScaleSEd_->setText(QString::number(t.seconds));
}

void TGrPropDlg::MakeFontLabel() { Facenamelbl_->setText(ToQt(FontLabel(font_))); }

// Changes the panel only. SaveChannel or accept carries the colour into the settings later.
void TGrPropDlg::PickColour(QFrame* panel) {
  int32_t colour = PanelColour(panel);
  if (chooseColour(colour)) SetPanelColour(panel, colour);
}

void TGrPropDlg::LoadChannel(int n) {
  if (n < 0 || n >= kChannelCount) return;
  const PropChan& p = params_.PropChan[n];
  ChanShowCb_->setChecked(p.visible != 0);
  MinEd_->setText(General(p.axisOrigin));
  StepEd_->setText(General(p.unitsPerDivision));
  SetPanelColour(GraphClrPnl_, p.color);
  LineTypeCb_->setCurrentIndex(LineTypeItem(p.lineStyle));
  // From here on the widgets belong to this channel, and this is the number SaveChannel is given
  // next.
  shownChannel_ = n;
  ChanelCb_->setProperty("tag", n);
}

// A number outside the table counts as success with nothing to store. On text that is not a number
// it reports the error and stops there: fields already handled are stored, that one and the later
// ones keep their old values.
bool TGrPropDlg::SaveChannel(int n) {
  if (n < 0 || n >= kChannelCount) return true;
  PropChan& p = params_.PropChan[n];
  p.visible = ChanShowCb_->isChecked() ? 1 : 0;
  // Numbers are read with the system's decimal separator.
  const QLocale locale = QLocale::system();
  // The pairs hold pointers into params_, so assigning through field changes the record itself
  // even though the pair is a copy.
  for (auto [edit, field] : {std::pair{MinEd_, &p.axisOrigin}, std::pair{StepEd_, &p.unitsPerDivision}}) {
    bool ok = false;
    const double v = locale.toDouble(edit->text().trimmed(), &ok);
    if (!ok) {
      notifier_.Show("Ошибка", "'" + FromQt(edit->text()) + "' - неверное значение числа с плавающей точкой",
                     MsgIcon::Error);
      return false;
    }
    *field = static_cast<float>(v);
  }
  p.color = PanelColour(GraphClrPnl_);
  p.lineStyle = LineTypeCode(LineTypeCb_->currentIndex());
  return true;
}

void TGrPropDlg::ChannelChanged(int index) {
  // The list reports -1 when it has no current item.
  if (index < 0 || index >= static_cast<int>(numbers_.size())) return;
  // Has to come before the load, which overwrites both the widgets and shownChannel_.
  SaveChannel(shownChannel_);
  LoadChannel(numbers_[static_cast<size_t>(index)]);
}

void TGrPropDlg::accept() {
  // Picking another channel stores the one before it, so the one still on show has to be stored
  // here.
  SaveChannel(shownChannel_);
  GraphData& g = params_.GraphData;
  g.kind = vertical_->isChecked() ? GraphData::kVertical : GraphData::kHorizontal;
  // One panel serves both axes, so a separate colour for the second axis is replaced by the first
  // one's.
  g.axisColor = g.axis2Color = PanelColour(AxisClrPnl_);
  g.backColor = PanelColour(BackgrClrPnl_);
  g.gridColor = PanelColour(GridClrPnl_);
  g.grid = GridMode(GridCountCb_->currentIndex());
  if (TimeFmtCb_->currentIndex() >= 0) g.timeFormat = TimeFmtCb_->currentIndex();
  g.autoScale = AutoScaleCb_->isChecked() ? 1 : 0;
  g.timeStep = JoinTimeStep(FromQt(XScaleHEd_->text()), FromQt(XScaleMEd_->text()), FromQt(XScaleSEd_->text()));
  g.font = font_;
  // Comes last because it closes the dialog and ends exec, after which the caller expects params_
  // to be complete.
  QDialog::accept();
}

}  // namespace qv
