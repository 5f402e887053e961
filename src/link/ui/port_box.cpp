#include "link/ui/port_box.h"

namespace qv {

void FillPortBox(QComboBox* box, const PortLists& lists, const std::string& usbPrefix) {
  box->clear();
  box->setCurrentIndex(-1);
  const PortBoxContent content = PortBoxItems(lists, usbPrefix);
  for (const auto& item : content.items) box->addItem(QString::fromStdString(item));
  box->setProperty("tag", content.filled ? 1 : 0);
  box->setCurrentIndex(content.selected);
}

void FillPortBox(QComboBox* box, const std::string& usbPrefix, const PortEntry* current, LinkKind currentKind,
                 const LinkOptions& options) {
  FillPortBox(box, ListPorts(true, true, current, currentKind, options), usbPrefix);
}

}  // namespace qv
