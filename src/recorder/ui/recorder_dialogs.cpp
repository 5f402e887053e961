/*
 * Builds the recorder's setup, font and interface dialogs and converts fonts between the stored
 * record and Qt. The setup and interface dialogs connect here only the buttons that close them. In
 * the font dialog SetRecord fills the controls, a change in a control redraws the sample, and
 * Record reads the controls back. The sample is drawn from that same record, so it shows what
 * would be stored.
 */
#include "recorder/ui/recorder_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace qv {

namespace {

QString T(const char* utf8) { return QString::fromUtf8(utf8); }

// The parent owns the field and deletes it. The object name lets the widget be looked up by name.
QLineEdit* Field(QWidget* parent, const char* name, const char* text) {
  auto* e = new QLineEdit(T(text), parent);
  e->setObjectName(name);
  e->setMinimumWidth(90);
  e->setAlignment(Qt::AlignRight);
  return e;
}

QPushButton* Button(QWidget* parent, const char* name, const char* text) {
  auto* b = new QPushButton(T(text), parent);
  b->setObjectName(name);
  // Buttons in a QDialog are auto-default unless told otherwise, and would take over Enter when
  // focused. With this off, only setDefault decides which button Enter presses.
  b->setAutoDefault(false);
  return b;
}

// The colours of the font dialog, as Windows colour values (red in the lowest
// byte), with their names.
struct NamedColour {
  uint32_t value;
  const char* name;
};
// The font dialog lists the colours in this order and finds them again by value, so each value
// must appear only once.
constexpr NamedColour kColours[] = {
    {0x000000, "Черный"},      {0x000080, "Бордовый"},   {0x008000, "Зеленый"},      {0x008080, "Оливковый"},
    {0x800000, "Темно-синий"}, {0x800080, "Фиолетовый"}, {0x808000, "Сине-зеленый"}, {0x808080, "Серый"},
    {0xC0C0C0, "Серебристый"}, {0x0000FF, "Красный"},    {0x00FF00, "Лайм"},         {0x00FFFF, "Желтый"},
    {0xFF0000, "Синий"},       {0xFF00FF, "Фуксия"},     {0xFFFF00, "Аква"},         {0xFFFFFF, "Белый"},
};

// 0x000080 gives red 128, green 0, blue 0. Bits above the lower 24 are ignored.
QColor FromWindowsColour(uint32_t v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }
// The inverse of FromWindowsColour. Alpha is dropped and the top byte stays zero, so the value
// also fits a signed 32-bit field.
uint32_t ToWindowsColour(const QColor& c) {
  return static_cast<uint32_t>(c.red()) | static_cast<uint32_t>(c.green()) << 8 |
         static_cast<uint32_t>(c.blue()) << 16;
}

}  // namespace

// ---- TSetupDlg ----

TSetupDlg::TSetupDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("SetupDlg");
  setWindowTitle(T("Установка глубины и ММ"));
  setModal(false);

  auto* top = new QGridLayout;
  DepthEd = Field(this, "DepthEd", "0");
  MMEd = Field(this, "MMEd", "0");
  SetDepthBtn = Button(this, "SetDepthBtn", "Установить");
  SetMMBtn = Button(this, "SetMMBtn", "Установить");
  top->addWidget(new QLabel(T("Глубина, м"), this), 0, 0);
  top->addWidget(DepthEd, 0, 1);
  top->addWidget(SetDepthBtn, 0, 2);
  top->addWidget(new QLabel(T("Глубина ожидаемой ММ, м"), this), 1, 0);
  top->addWidget(MMEd, 1, 1);
  top->addWidget(SetMMBtn, 1, 2);

  auto* group = new QGroupBox(T(" Постоянные параметры регистрации глубины: "), this);
  group->setObjectName("ConstGb");
  auto* g = new QGridLayout(group);
  // The starting texts agree with the defaults of RecorderSettings: a step of 1 cm, a distance of
  // 10 m (1000 cm) and a width of 100 cm.
  StepEd = Field(group, "StepEd", "1");
  DistEd = Field(group, "DistEd", "10");
  WidthEd = Field(group, "WidthEd", "100");
  MMCorrCb = new QCheckBox(T("Коррекция по магнитным меткам"), group);
  MMCorrCb->setObjectName("MMCorrCb");
  MMCorrCb->setChecked(true);
  SetParamBtn = Button(group, "SetParamBtn", "Установить");
  g->addWidget(new QLabel(T("Шаг квантования глубины, см"), group), 0, 0);
  g->addWidget(StepEd, 0, 1);
  g->addWidget(new QLabel(T("Расстояние между магнитными метками, м"), group), 1, 0);
  g->addWidget(DistEd, 1, 1);
  g->addWidget(new QLabel(T("Ширина окна коррекции, см"), group), 2, 0);
  g->addWidget(WidthEd, 2, 1);
  g->addWidget(MMCorrCb, 3, 0);
  g->addWidget(SetParamBtn, 3, 1);

  CloseBtn = Button(this, "CloseBtn", "Закрыть");
  connect(CloseBtn, &QPushButton::clicked, this, &QDialog::close);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(CloseBtn);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(group);
  layout->addLayout(bottom);

  // Entering a field makes its own "Установить" the default button.
  DepthEd->installEventFilter(this);
  MMEd->installEventFilter(this);
}

// Enter in the depth field presses the depth button, and Enter in the mark field presses the mark
// button. The old default is cleared before the new one is set.
bool TSetupDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    if (watched == DepthEd) {
      SetMMBtn->setDefault(false);
      SetDepthBtn->setDefault(true);
    } else if (watched == MMEd) {
      SetDepthBtn->setDefault(false);
      SetMMBtn->setDefault(true);
    }
  }
  // The event is only observed. Returning true here would keep the field from handling its own
  // focus event.
  return QDialog::eventFilter(watched, event);
}

// ---- fonts ----

QFont FontOfRecord(const FontRecord& r) {
  QFont f;
  // An empty face keeps Qt's default family, and a size of 0 or less keeps its default size.
  if (!r.face.empty()) f.setFamily(QString::fromUtf8(r.face.c_str()));
  if (r.size > 0) f.setPointSize(std::clamp(r.size, 1, 400));
  // The style is a sum of bits: 5 is bold (1) plus underline (4).
  f.setBold(r.style & FontRecord::kBold);
  f.setItalic(r.style & FontRecord::kItalic);
  f.setUnderline(r.style & FontRecord::kUnderline);
  f.setStrikeOut(r.style & FontRecord::kStrikeOut);
  return f;
}

QColor ColourOfRecord(const FontRecord& r) { return FromWindowsColour(static_cast<uint32_t>(r.colour)); }

// A QFont does not carry the record's charset, so the caller passes it in. FontOfRecord reads
// neither charset nor pitch.
FontRecord RecordOfFont(const QFont& font, const QColor& colour, int32_t charset) {
  FontRecord r;
  r.charset = charset;
  r.colour = static_cast<int32_t>(ToWindowsColour(colour));
  r.pitch = font.fixedPitch() ? 1 : 0;
  // pointSize() is -1 for a font sized in pixels; 12 points are stored then.
  r.size = font.pointSize() > 0 ? font.pointSize() : 12;
  r.style = (font.bold() ? FontRecord::kBold : 0) | (font.italic() ? FontRecord::kItalic : 0) |
            (font.underline() ? FontRecord::kUnderline : 0) | (font.strikeOut() ? FontRecord::kStrikeOut : 0);
  // This cut counts UTF-16 units; Encode applies its own limit to the Windows-1251 bytes.
  r.face = font.family().left(63).toUtf8().toStdString();
  return r;
}

// ---- TFontDlg ----

TFontDlg::TFontDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("FontDlg");
  setWindowTitle(T("Шрифт"));

  FontNameCb = new QFontComboBox(this);
  FontNameCb->setObjectName("FontNameCb");
  // Only fonts that exist and are drawn at any size (no bitmap console fonts).
  FontNameCb->setFontFilters(QFontComboBox::ScalableFonts);
  FontSizeEd = new QSpinBox(this);
  FontSizeEd->setObjectName("FontSizeEd");
  // SetRecord clamps to the same range, so a record of 72 points shows as 64 and Record then
  // returns 64.
  FontSizeEd->setRange(8, 64);
  BoldCb = new QCheckBox(T("Полужирный"), this);
  BoldCb->setObjectName("BoldCb");
  ItalicCb = new QCheckBox(T("Курсив"), this);
  ItalicCb->setObjectName("ItalicCb");
  auto* effects = new QGroupBox(T("Видоизменение"), this);
  StrikeOutCb = new QCheckBox(T("Зачеркнутый"), effects);
  StrikeOutCb->setObjectName("StrikeOutCb");
  UnderlineCb = new QCheckBox(T("Подчеркнутый"), effects);
  UnderlineCb->setObjectName("UnderlineCb");
  ColourCb = new QComboBox(effects);
  ColourCb->setObjectName("ColourCb");
  for (const auto& c : kColours) {
    QPixmap swatch(14, 14);
    swatch.fill(FromWindowsColour(c.value));
    // The item data holds the Windows colour value. SetRecord searches for it and Record reads it,
    // so the name is for display only.
    ColourCb->addItem(QIcon(swatch), T(c.name), static_cast<uint>(c.value));
  }
  auto* e = new QGridLayout(effects);
  e->addWidget(StrikeOutCb, 0, 0, 1, 2);
  e->addWidget(UnderlineCb, 1, 0, 1, 2);
  e->addWidget(new QLabel(T("Цвет:"), effects), 2, 0);
  e->addWidget(ColourCb, 2, 1);

  SampleLbl = new QLabel(T("1234.56 м"), this);
  SampleLbl->setObjectName("SampleLbl");
  SampleLbl->setAlignment(Qt::AlignCenter);
  SampleLbl->setMinimumSize(300, 100);
  SampleLbl->setFrameShape(QFrame::StyledPanel);
  // Without this the label would not paint the white background that UpdateSample puts into its
  // palette.
  SampleLbl->setAutoFillBackground(true);

  OkBtn = Button(this, "OkBtn", "OK");
  OkBtn->setDefault(true);
  CancelBtn = Button(this, "CancelBtn", "Отмена");
  ApplyBtn = Button(this, "ApplyBtn", "Apply");
  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(ApplyBtn, &QPushButton::clicked, this, [this] {
    // Apply hands over the current record and leaves the dialog open; with no handler set it does
    // nothing.
    if (onApply) onApply(Record());
  });

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(T("Шрифт:"), this), 0, 0);
  grid->addWidget(FontNameCb, 1, 0);
  grid->addWidget(new QLabel(T("Размер:"), this), 0, 1);
  grid->addWidget(FontSizeEd, 1, 1);
  grid->addWidget(BoldCb, 2, 0);
  grid->addWidget(ItalicCb, 2, 1);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(OkBtn);
  buttons->addWidget(CancelBtn);
  buttons->addWidget(ApplyBtn);
  buttons->addStretch(1);
  auto* upper = new QHBoxLayout;
  upper->addLayout(grid, 1);
  upper->addLayout(buttons);
  auto* lower = new QHBoxLayout;
  lower->addWidget(effects);
  lower->addWidget(SampleLbl, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(upper);
  layout->addLayout(lower);

  // Connected last on purpose: adding the first colour already changes the current index, and
  // UpdateSample needs every control and the sample label to exist.
  auto update = [this] { UpdateSample(); };
  connect(FontNameCb, &QFontComboBox::currentFontChanged, this, update);
  connect(FontSizeEd, &QSpinBox::valueChanged, this, update);
  for (QCheckBox* b : {BoldCb, ItalicCb, UnderlineCb, StrikeOutCb}) connect(b, &QCheckBox::toggled, this, update);
  connect(ColourCb, &QComboBox::currentIndexChanged, this, update);
}

void TFontDlg::SetRecord(const FontRecord& r) {
  // No control shows the charset, so it is kept here for Record to return unchanged.
  charset_ = r.charset;
  const QFont f = FontOfRecord(r);
  // A face this machine does not have shows as the one drawn in its place.
  QFont shown(QFontInfo(f).family());
  FontNameCb->setCurrentFont(shown);
  FontSizeEd->setValue(std::clamp(r.size, 8, 64));
  BoldCb->setChecked(f.bold());
  ItalicCb->setChecked(f.italic());
  UnderlineCb->setChecked(f.underline());
  StrikeOutCb->setChecked(f.strikeOut());
  // The top byte is masked off because the list holds plain 24-bit values; 0x01000080 still finds
  // 0x000080. Both sides are stored as uint, so the variants compare alike.
  int index = ColourCb->findData(static_cast<uint>(r.colour) & 0xFFFFFF);
  if (index < 0) {
    // A colour of its own: kept as an extra line.
    ColourCb->addItem(T("Другой"), static_cast<uint>(r.colour) & 0xFFFFFF);
    // The added line stays in the list, so the same colour is found by findData next time and not
    // added twice.
    index = ColourCb->count() - 1;
  }
  ColourCb->setCurrentIndex(index);
  // The controls signal only real changes. A record equal to what they already show would
  // otherwise leave the sample undrawn.
  UpdateSample();
}

FontRecord TFontDlg::Record() const {
  // Only the family is taken from the combo box; size and style come from the other controls.
  QFont f = FontNameCb->currentFont();
  f.setPointSize(FontSizeEd->value());
  f.setBold(BoldCb->isChecked());
  f.setItalic(ItalicCb->isChecked());
  f.setUnderline(UnderlineCb->isChecked());
  f.setStrikeOut(StrikeOutCb->isChecked());
  const uint colour = ColourCb->currentData().toUInt();
  return RecordOfFont(f, FromWindowsColour(colour), charset_);
}

void TFontDlg::UpdateSample() {
  const FontRecord r = Record();
  // The font goes through the record and back, so the sample has the record's limits too.
  SampleLbl->setFont(FontOfRecord(r));
  QPalette p = SampleLbl->palette();
  p.setColor(QPalette::WindowText, ColourOfRecord(r));
  p.setColor(QPalette::Window, Qt::white);
  SampleLbl->setPalette(p);
}

// ---- TInterfaceDlg ----

TInterfaceDlg::TInterfaceDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("InterfaceDlg");
  setWindowTitle(T("Настройка порта и интерфейса"));
  setModal(true);
  PortCb = new QComboBox(this);
  PortCb->setObjectName("PortCb");
  PortCb->setMinimumWidth(380);
  // The box widens to fit its longest line but never drops below the minimum width set above.
  PortCb->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  FontBtn = Button(this, "FontBtn", "Изменить шрифт текста...");
  OkBtn = Button(this, "OkBtn", "OK");
  OkBtn->setDefault(true);
  CancelBtn = Button(this, "CancelBtn", "Отменить");
  // OK and Cancel only close the dialog with a result; the port line chosen is not acted on here.
  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(T("Порт подключения блока глубины:"), this));
  layout->addWidget(PortCb);
  auto* font = new QHBoxLayout;
  font->addWidget(FontBtn);
  font->addStretch(1);
  layout->addLayout(font);
  layout->addSpacing(8);
  auto* buttons = new QHBoxLayout;
  // The stretch comes first to push the buttons to the right edge; in the font row it comes last
  // and keeps that button on the left.
  buttons->addStretch(1);
  buttons->addWidget(OkBtn);
  buttons->addWidget(CancelBtn);
  layout->addLayout(buttons);
}

}  // namespace qv
