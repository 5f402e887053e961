#pragma once
// The recorder's dialogs: TSetupDlg (depth, expected mark and the recording
// constants; modeless), TInterfaceDlg (the counter's port and the display
// font; modal) and the font dialog it opens.
#include <QColor>
#include <QDialog>
#include <QFont>
#include <functional>

#include "recorder/recorder_settings.h"

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace qv {

class TSetupDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TSetupDlg(QWidget* parent = nullptr);

  QLineEdit* DepthEd = nullptr;
  QLineEdit* MMEd = nullptr;
  QLineEdit* StepEd = nullptr;
  QLineEdit* DistEd = nullptr;
  QLineEdit* WidthEd = nullptr;
  QCheckBox* MMCorrCb = nullptr;
  QPushButton* SetDepthBtn = nullptr;  // "Установить" of the depth
  QPushButton* SetMMBtn = nullptr;     // "Установить" of the expected mark
  QPushButton* SetParamBtn = nullptr;  // "Установить" of the constants
  QPushButton* CloseBtn = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// The display font as the record keeps it, and back. Sizes are points.
QFont FontOfRecord(const FontRecord& record);
QColor ColourOfRecord(const FontRecord& record);
FontRecord RecordOfFont(const QFont& font, const QColor& colour, int32_t charset = 204);

// The font dialog: existing fonts, sizes 8 to 64 points, the effects and the
// colour, and "Apply", which hands the font over without closing.
class TFontDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TFontDlg(QWidget* parent = nullptr);
  void SetRecord(const FontRecord& record);
  FontRecord Record() const;
  // Called by "Apply".
  std::function<void(const FontRecord&)> onApply;

  QFontComboBox* FontNameCb = nullptr;
  QSpinBox* FontSizeEd = nullptr;
  QCheckBox* BoldCb = nullptr;
  QCheckBox* ItalicCb = nullptr;
  QCheckBox* UnderlineCb = nullptr;
  QCheckBox* StrikeOutCb = nullptr;
  QComboBox* ColourCb = nullptr;
  QLabel* SampleLbl = nullptr;
  QPushButton* OkBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* ApplyBtn = nullptr;

 private:
  void UpdateSample();
  int32_t charset_ = 204;
};

class TInterfaceDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TInterfaceDlg(QWidget* parent = nullptr);

  QComboBox* PortCb = nullptr;
  QPushButton* FontBtn = nullptr;  // "Изменить шрифт текста..."
  QPushButton* OkBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
};

}  // namespace qv
