/*
 * Turns the lists of USB and serial ports into the texts of a drop-down box, and a chosen text
 * back into a name and serial. ListPorts asks the links, MarkCurrent finds the port in use, and
 * PortBoxItems writes the texts. ParsePortItem reads them back, so the prefix, the braces and the
 * space after a serial port's name must agree in both. The sign of currentIndex carries the kind
 * of port from one step to the next.
 */
#include "link/port_list.h"

#include <cctype>

namespace qv {

namespace {
// tolower is undefined for negative values, which a plain char above 127 can have; hence the
// unsigned step.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// The two lines of a multi-line text, as a list box takes them.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (;;) {
    size_t at = text.find('\n', from);
    std::string line = text.substr(from, at == std::string::npos ? std::string::npos : at - from);
    // Splitting at the line feed leaves the carriage return of a "\r\n" pair on the line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (at == std::string::npos) break;
    from = at + 1;
  }
  return lines;
}
}  // namespace

bool SameTextNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && SameTextNoCase(text.substr(0, prefix.size()), prefix);
}

PortLists MarkCurrent(PortList usb, PortList serial, const PortEntry* current, LinkKind currentKind) {
  PortLists out;
  out.serial = std::move(serial);
  if (current && currentKind != LinkKind::Usb) {
    for (size_t i = 0; i < out.serial.size(); ++i) {
      if (SameTextNoCase(out.serial[i].Name(), current->Name())) {
        // Counting from 1 keeps 0 free for "none": the first serial port gives 1. A current serial
        // port missing from the list is not added and leaves 0.
        out.currentIndex = static_cast<int>(i) + 1;
        break;
      }
    }
  }
  if (current && currentKind == LinkKind::Usb) {
    // The current device goes in front, so the search below stops at its first entry and gives -1.
    out.usb.push_back(*current);
    out.usb.insert(out.usb.end(), usb.begin(), usb.end());
    for (size_t i = 0; i < out.usb.size(); ++i) {
      if (SameTextNoCase(out.usb[i].Name(), current->Name()) && out.usb[i].Serial() == current->Serial()) {
        out.currentIndex = -(static_cast<int>(i) + 1);
        break;
      }
    }
  } else {
    out.usb = std::move(usb);
  }
  return out;
}

PortLists ListPorts(bool wantUsb, bool wantSerial, const PortEntry* current, LinkKind currentKind,
                    const LinkOptions& options) {
  PortList serial, usb;
  if (wantSerial) serial = CreateLink(LinkKind::Serial, options)->EnumPorts();
  if (wantUsb) usb = CreateLink(LinkKind::Usb, options)->EnumPorts();
  PortLists lists = MarkCurrent(std::move(usb), std::move(serial), current, currentKind);
  // What was not asked for is not marked either.
  if ((lists.currentIndex > 0 && !wantSerial) || (lists.currentIndex < 0 && !wantUsb)) lists.currentIndex = 0;
  // MarkCurrent puts a current USB device into the list even when USB was not asked for; the
  // serial list never gains entries.
  if (!wantUsb) lists.usb.clear();
  return lists;
}

PortBoxContent PortBoxItems(const PortLists& lists, const std::string& usbPrefix) {
  PortBoxContent box;
  for (size_t i = 0; i < lists.usb.size(); ++i) {
    const PortEntry& e = lists.usb[i];
    const bool current = lists.currentIndex == -(static_cast<int>(i) + 1);
    std::string item = std::string(kUsbItemPrefix) + e.Name();
    if (!e.Serial().empty()) item += " {" + e.Serial() + "} ";
    // Unsuitable outranks in use: a current device with another serial prefix gets the unsuitable
    // mark but is still selected.
    if (!StartsWithNoCase(e.Serial(), usbPrefix)) {
      item += kUnsuitableMark;
    } else if (current) {
      item += kUsbInUseMark;
    }
    if (current) box.selected = static_cast<int>(box.items.size());
    box.items.push_back(item);
  }
  for (size_t j = 0; j < lists.serial.size(); ++j) {
    const PortEntry& e = lists.serial[j];
    const bool current = lists.currentIndex == static_cast<int>(j) + 1;
    std::string item = e.Name();
    // Tested before "busy", because a port this program holds open is also reported busy by the
    // probing in EnumPorts.
    if (current) {
      item += kSerialInUseMark;
    } else if (e.Serial().rfind("busy", 0) == 0) {
      item += kSerialBusyMark;
    }
    // The size before the push is this item's own position. With two USB items ahead, the second
    // serial port gets 3.
    if (current) box.selected = static_cast<int>(box.items.size());
    box.items.push_back(item);
  }
  box.filled = !box.items.empty();
  if (!box.filled) box.items = Lines(kNoPortsText);
  // The no-ports message gets its first line selected too, so only filled tells it from a real
  // list.
  if (box.selected < 0 && !box.items.empty()) box.selected = 0;
  return box;
}

PortChoice ParsePortItem(const std::string& item) {
  PortChoice c;
  if (item.empty()) {
    c.result = PortChoice::Result::Cleared;
    return c;
  }
  const bool comPort = item.size() > 3 && item.compare(0, 3, "COM") == 0 &&
                       std::isdigit(static_cast<unsigned char>(item[3]));
  // On Linux a serial port is listed by its device path.
  const bool devicePath = item[0] == '/';
  if (comPort || devicePath) {
    c.result = PortChoice::Result::Chosen;
    // Cuts the mark off at the first space; with no space the whole item is the name.
    c.name = item.substr(0, item.find(' '));
    c.serial = kSerialPortSerial;
    return c;
  }
  const std::string usb = kUsbItemPrefix;
  if (item.compare(0, usb.size(), usb) == 0) {
    const std::string rest = item.substr(usb.size());
    // In "Adapter {TSLY01} " this finds 7, so the name ends before the space; the braces at 8 and
    // 15 then give the six characters of the serial. Without a closing brace the serial runs to
    // the end.
    const size_t brace = rest.find(" {");
    c.name = rest.substr(0, brace);
    const size_t open = rest.find('{');
    if (open != std::string::npos) {
      const size_t close = rest.find('}', open + 1);
      c.serial = rest.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    }
    c.result = PortChoice::Result::Chosen;
    return c;
  }
  return c;  // refused
}

}  // namespace qv
