#pragma once
// The windows of the instrument-setup and debugging actions, opened for the
// records of the current data set.
#include "common/services.h"
#include "instrument/instrument_context.h"
#include "workstation/instrument_operations.h"
#include "workstation/workstation.h"

class QWidget;

namespace qv {

// The instruction list dialog for the third or the second model (the loaded
// calibration table converts the thresholds); its programming sets the link
// up again through the operations. True when the instrument was programmed.
bool RunInstructionListDialog(QWidget* parent, Workstation& ws, InstrumentOperations& ops,
                              InstrumentContext& context, const Services& services);

// The debugging dialog on the context's link.
void RunDebugDialog(QWidget* parent, int blockCount, InstrumentContext& context, const Services& services);

}  // namespace qv
