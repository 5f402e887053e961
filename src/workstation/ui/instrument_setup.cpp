/*
 * Opens the instrument's setup and debugging dialogs modally, decoding the current data set's raw
 * status and characteristics records for whichever model they belong to.
 */
#include "workstation/ui/instrument_setup.h"

#include "instrument/second_model.h"
#include "instrument/third_model.h"
#include "instrument/ui/debug_dlg.h"
#include "instrument/ui/prib_setup_dlg.h"

namespace qv {

bool RunInstructionListDialog(QWidget* parent, Workstation& ws, InstrumentOperations& ops,
                              InstrumentContext& context, const Services& services) {
  // The callback drops the link and identifies the instrument again; the null status sink keeps
  // this set-up out of the main window's panels.
  TPribSetupDlg dlg(context, services, [&ops] {
    ops.CloseLink();
    return ops.InitLink(nullptr) == InitLinkResult::Identified;
  }, parent);
  const DataSet& d = ws.data;
  const CTable* table = d.Table.get();
  if (d.CurrentModel == ModelSecond) {
    dlg.Prepare(DecodeSecondModelStatus(d.StatusBuf, table), DecodeSecondModelId(d.CharBuf));
  } else {
    // The characteristics are decoded first because decoding the third model's status needs them.
    const InstrumentId id = DecodeCharacteristics(d.CharBuf);
    dlg.Prepare(DecodeStatus(d.StatusBuf, id, table), id, table);
  }
  return dlg.Run();
}

void RunDebugDialog(QWidget* parent, int blockCount, InstrumentContext& context, const Services& services) {
  TDebugDlg dlg(context, services, parent);
  dlg.SetPages(blockCount);
  dlg.exec();
}

}  // namespace qv
