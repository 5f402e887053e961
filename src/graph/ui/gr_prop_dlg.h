#pragma once
// TGrPropDlg, "Настройка графика и каналов": the graph look (GraphData) and
// the look of each channel on graphs (its PropChan record), edited in place.
#include <QDialog>
#include <string>
#include <utility>
#include <vector>

#include "settings/settings.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTabWidget;

namespace qv {

class Notifier;

class TGrPropDlg : public QDialog {
  Q_OBJECT
 public:
  TGrPropDlg(CXQVLparams& params, Notifier& notifier, QWidget* parent = nullptr);

  // The graph window's channels that have a number: (number, full name).
  void SetChannels(const std::vector<std::pair<int, std::string>>& channels);
  // The graph page (false) or the channel page (true) comes first.
  void SelectPage(bool channelPage);
  int exec() override;

  // The colour and font dialogs; tests replace them.
  std::function<bool(int32_t& colour)> chooseColour;
  std::function<bool(LogFontRecord& font)> chooseFont;

 public Q_SLOTS:
  void accept() override;

 private:
  void LoadGraphPage();
  void MakeFontLabel();
  void LoadChannel(int n);
  bool SaveChannel(int n);
  void ChannelChanged(int index);
  void PickColour(QFrame* panel);

  CXQVLparams& params_;
  Notifier& notifier_;
  LogFontRecord font_;
  std::vector<int> numbers_;
  int shownChannel_ = -1;  // the tag of the channel list

  QTabWidget* pages_ = nullptr;
  QRadioButton *horizontal_ = nullptr, *vertical_ = nullptr;
  QLabel* Facenamelbl_ = nullptr;
  QFrame *AxisClrPnl_ = nullptr, *BackgrClrPnl_ = nullptr, *GridClrPnl_ = nullptr, *GraphClrPnl_ = nullptr;
  QComboBox *GridCountCb_ = nullptr, *TimeFmtCb_ = nullptr, *ChanelCb_ = nullptr, *LineTypeCb_ = nullptr;
  QLineEdit *XScaleHEd_ = nullptr, *XScaleMEd_ = nullptr, *XScaleSEd_ = nullptr, *MinEd_ = nullptr, *StepEd_ = nullptr;
  QCheckBox *AutoScaleCb_ = nullptr, *ChanShowCb_ = nullptr;
};

// A colour panel's Windows colour value (the "colour" property).
int32_t PanelColour(const QFrame* panel);
void SetPanelColour(QFrame* panel, int32_t colour);

}  // namespace qv
