/*
 * Fills a Qt combo box with port items and selects one by the name and serial from the settings.
 * The "tag" property set while filling is what SelectPortItem checks first, so filling must come
 * before selecting.
 */
#include "link/ui/port_box.h"

namespace qv {

void FillPortBox(QComboBox* box, const PortLists& lists, const std::string& usbPrefix) {
  box->clear();
  box->setCurrentIndex(-1);
  const PortBoxContent content = PortBoxItems(lists, usbPrefix);
  for (const auto& item : content.items) box->addItem(QString::fromStdString(item));
  box->setProperty("tag", content.filled ? 1 : 0);
  // Set after the loop, because a combo box makes the first item added to it current by itself.
  box->setCurrentIndex(content.selected);
}

void FillPortBox(QComboBox* box, const std::string& usbPrefix, const PortEntry* current, LinkKind currentKind,
                 const LinkOptions& options) {
  FillPortBox(box, ListPorts(true, true, current, currentKind, options), usbPrefix);
}

bool SelectPortItem(QComboBox* box, const std::string& name, const std::string& serial) {
  if (name.empty() || box->property("tag").toInt() == 0) return false;
  for (int i = 0; i < box->count(); ++i) {
    const PortChoice c = ParsePortItem(box->itemText(i).toStdString());
    if (c.result != PortChoice::Result::Chosen || !SameTextNoCase(c.name, name)) continue;
    const bool serialPort = SameTextNoCase(c.serial, kSerialPortSerial);
    // The fixed serial-port text is compared without case, a USB serial exactly.
    if (serialPort ? SameTextNoCase(serial, kSerialPortSerial) : c.serial == serial) {
      box->setCurrentIndex(i);
      return true;
    }
  }
  return false;
}

}  // namespace qv
