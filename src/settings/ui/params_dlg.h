#pragma once
// TParamsDlg, "Параметры программы": the computation parameters and names of
// every channel, the table layout, the instrument port and the automatic
// state reading at start; edits the settings object in place.
#include <QDialog>
#include <vector>

#include "data/raw_channels.h"
#include "instrument/instrument_context.h"
#include "link/link_options.h"
#include "settings/settings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QTabWidget;

namespace qv {

class Notifier;

class TParamsDlg : public QDialog {
  Q_OBJECT
 public:
  TParamsDlg(CXQVLparams& params, InstrumentContext& context, Notifier& notifier, QWidget* parent = nullptr);

  // The table-column entries: one per existing raw slot, and one more for a
  // slot's second value; each entry stands for the channel number it names.
  void FillTableColumns(const RawChannelSet& raw);
  // Ports of the listing (tests give pseudo-terminals through the options).
  void SetLinkOptions(const LinkOptions& options) { linkOptions_ = options; }

  int exec() override;

 public Q_SLOTS:
  void accept() override;

 private:
  void Load();
  void LoadChannel(int n);
  void SaveChannel(int n);
  void ChannelChanged(int index);

  CXQVLparams& params_;
  InstrumentContext& context_;
  Notifier& notifier_;
  LinkOptions linkOptions_;
  std::vector<int> columnChannels_;  // channel number of each check-list entry
  int shownChannel_ = -1;            // the tag of KaveEd

  QTabWidget* pages_ = nullptr;
  QComboBox* ChanelsCb_ = nullptr;
  QLineEdit *KaveEd_ = nullptr, *DigitsEd_ = nullptr, *ScalerEd_ = nullptr, *NameEd_ = nullptr, *UnitEd_ = nullptr;
  QCheckBox *DoLimitLevelCb_ = nullptr, *DoLimitRangeCb_ = nullptr;
  QLineEdit *LimitLevelEd_ = nullptr, *LimitRangeEd_ = nullptr, *RangeFromEd_ = nullptr, *TrackNumberEd_ = nullptr;
  QCheckBox *TblCaptionCb_ = nullptr, *NColCb_ = nullptr, *TimeColCb_ = nullptr, *AutoIncCb_ = nullptr;
  QListWidget* ChanelsCl_ = nullptr;
  QLineEdit* MinTimeStepEd_ = nullptr;
  QComboBox* DelimiterCb_ = nullptr;
  QComboBox* PribComPortCb_ = nullptr;
  QCheckBox* AutoInitCb_ = nullptr;
  QLineEdit* RezDirEd_ = nullptr;
};

}  // namespace qv
