#pragma once
// Filling the port drop-down of the settings dialogs.
#include <QComboBox>
#include <string>

#include "link/port_list.h"

namespace qv {

// Clears the box and fills it with the items of PortBoxItems, selecting the
// current port (else the first item). The box's "tag" property becomes 1, or
// 0 when no port exists and the box shows the two-line message instead.
void FillPortBox(QComboBox* box, const PortLists& lists, const std::string& usbPrefix);

// Lists the ports of both links (ListPorts) and fills the box; current is
// the entry of the port in use (null when none) and currentKind its kind.
void FillPortBox(QComboBox* box, const std::string& usbPrefix, const PortEntry* current, LinkKind currentKind,
                 const LinkOptions& options = {});

}  // namespace qv
