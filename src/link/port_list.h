#pragma once
// The drop-down list of ports both programs offer: USB adapters first, then
// the serial ports, each marked as suitable or not, in use by this program or
// held by another. The texts of its items are parsed back into the port name
// and `serial` text kept in the settings.
#include <string>
#include <vector>

#include "link/link.h"
#include "link/link_options.h"

namespace qv {

// Accepted USB adapters: their serial begins (in any case) with this prefix.
constexpr const char* kWorkstationUsbPrefix = "TSLY";  // the instruments' adapters
constexpr const char* kRecorderUsbPrefix = "DEPC";     // the depth counter's adapters
// The `serial` text of a serial port in the settings.
constexpr const char* kSerialPortSerial = "RS-232C";

constexpr const char* kUsbItemPrefix = "USB: ";
constexpr const char* kUnsuitableMark = "- не подходит";
constexpr const char* kUsbInUseMark = "- сейчас используется для связи";
constexpr const char* kSerialInUseMark = " {сейчас используется для связи}";
constexpr const char* kSerialBusyMark = " {используется другой программой}";
constexpr const char* kNoPortsText = "Не удалось получить список портов связи\r\nПерезапустите компьютер !!!";
constexpr const char* kChooseOtherPortText = "Выберите другой порт для связи с прибором";

struct PortLists {
  PortList usb;
  PortList serial;
  // 0 none; n > 0 the n-th serial port (1-based); -n the n-th USB device.
  int currentIndex = 0;
};

// Lists the ports of both kinds of link (each made, asked and destroyed) and
// marks the current one. With a current USB entry the USB list starts with it,
// so the device in use is listed even when the library does not report it.
PortLists ListPorts(bool wantUsb, bool wantSerial, const PortEntry* current, LinkKind currentKind,
                    const LinkOptions& options = {});
// The same on lists already made (what ListPorts does after EnumPorts).
PortLists MarkCurrent(PortList usb, PortList serial, const PortEntry* current, LinkKind currentKind);

// The items of the box and the one selected (-1 none). With no port at all
// the box holds the two lines of kNoPortsText and `filled` is false (the
// caller then stores nothing).
struct PortBoxContent {
  std::vector<std::string> items;
  int selected = -1;
  bool filled = false;
};
PortBoxContent PortBoxItems(const PortLists& lists, const std::string& usbPrefix);

// An item parsed back: a serial port ("COM3 ...", or a device path on Linux)
// gives its name and "RS-232C"; "USB: description {serial} ..." gives the
// description and the serial; an empty item clears both; anything else is
// refused (the dialog says kChooseOtherPortText and stays open).
struct PortChoice {
  enum class Result { Chosen, Cleared, Refused };
  Result result = Result::Refused;
  std::string name;
  std::string serial;
};
PortChoice ParsePortItem(const std::string& item);

// Case-insensitive (ASCII) comparisons the list uses.
bool SameTextNoCase(const std::string& a, const std::string& b);
bool StartsWithNoCase(const std::string& text, const std::string& prefix);

}  // namespace qv
