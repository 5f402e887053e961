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

// Selects the item that names this port (name without regard to case; the
// serial text as the settings hold it) and answers whether there was one.
bool SelectPortItem(QComboBox* box, const std::string& name, const std::string& serial);

}  // namespace qv
