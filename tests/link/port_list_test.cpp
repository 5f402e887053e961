// The port list: marking the port in use, the item texts, and parsing an
// item back into the port name and serial text of the settings.
#include <gtest/gtest.h>

#include "link/port_list.h"

namespace qv {
namespace {

// The adapter in use is put at the head as an extra entry and also keeps its ordinary place, so
// two adapters give three items. A serial in small letters still counts as suitable.
TEST(PortListItems, AdapterInUseWithSmallLetterPrefixComesFirstAndSelected) {
  const PortEntry inUse("Adapter A", "tsly0001");
  const PortLists lists = MarkCurrent({inUse, PortEntry("Other", "XY99")}, {}, &inUse, LinkKind::Usb);
  // The sign tells the kind: -1 is the USB entry at the head, a positive number counts serial
  // ports from 1, and 0 means none.
  EXPECT_EQ(lists.currentIndex, -1);
  const PortBoxContent box = PortBoxItems(lists, kWorkstationUsbPrefix);
  EXPECT_EQ(box.items, (std::vector<std::string>{
                           "USB: Adapter A {tsly0001} - сейчас используется для связи",
                           "USB: Adapter A {tsly0001} ",
                           "USB: Other {XY99} - не подходит",
                       }));
  EXPECT_EQ(box.selected, 0);
  EXPECT_TRUE(box.filled);
}

TEST(PortListItems, SerialPortsAreMarkedInUseOrBusy) {
  const PortEntry inUse("com3", "RS-232C");
  const PortLists lists =
      MarkCurrent({PortEntry("Counter", "DEPC0002")}, {PortEntry("COM1", "busy"), PortEntry("COM3", "")}, &inUse, LinkKind::Serial);
  EXPECT_EQ(lists.currentIndex, 2) << "names compare without regard to case";
  const PortBoxContent box = PortBoxItems(lists, kRecorderUsbPrefix);
  EXPECT_EQ(box.items, (std::vector<std::string>{
                           "USB: Counter {DEPC0002} ",
                           "COM1 {используется другой программой}",
                           "COM3 {сейчас используется для связи}",
                       }));
  // The selection counts from 0 over the whole box: one USB item plus serial port number 2, less
  // one, gives 2.
  EXPECT_EQ(box.selected, 2);
}

TEST(PortListItems, UnsuitableAdaptersAndTheFirstItemSelectedByDefault) {
  const PortLists lists = MarkCurrent({PortEntry("Bare", ""), PortEntry("Counter", "DEPC1")},
                                      {PortEntry("/dev/ttyUSB0", "")}, nullptr, LinkKind::Serial);
  EXPECT_EQ(lists.currentIndex, 0);
  const PortBoxContent box = PortBoxItems(lists, "TSLY");
  // An adapter without a serial gets no braces and no space before the remark. The one with DEPC1
  // is unsuitable here because the prefix asked for is TSLY.
  EXPECT_EQ(box.items, (std::vector<std::string>{
                           "USB: Bare- не подходит",
                           "USB: Counter {DEPC1} - не подходит",
                           "/dev/ttyUSB0",
                       }));
  EXPECT_EQ(box.selected, 0);
}

TEST(PortListItems, CurrentPortNotListedMarksNothing) {
  const PortEntry gone("COM9", "RS-232C");
  EXPECT_EQ(MarkCurrent({}, {PortEntry("COM1", "")}, &gone, LinkKind::Serial).currentIndex, 0);
  const PortEntry usb("Adapter", "TSLY1");
  // A USB entry must match in description and, exactly, in serial.
  const PortLists lists = MarkCurrent({PortEntry("ADAPTER", "tsly1")}, {}, &usb, LinkKind::Usb);
  // The listed adapter differs in letter case, so it is not taken for the current one. The current
  // entry is added in front of it, which makes two.
  EXPECT_EQ(lists.usb.size(), 2u);
  EXPECT_EQ(lists.currentIndex, -1) << "the current entry itself always heads the list";
}

// The message is one text with a line break in the constant, but the box gets it as two items. The
// filled flag is what tells them from real ports.
TEST(PortListItems, NoPortsGiveTheTwoLineMessage) {
  const PortBoxContent box = PortBoxItems(PortLists{}, kWorkstationUsbPrefix);
  EXPECT_FALSE(box.filled);
  EXPECT_EQ(box.items,
            (std::vector<std::string>{"Не удалось получить список портов связи", "Перезапустите компьютер !!!"}));
  EXPECT_EQ(std::string(kNoPortsText), "Не удалось получить список портов связи\r\nПерезапустите компьютер !!!");
}

TEST(PortListParse, ItemsGiveNameAndSerialText) {
  struct Case {
    std::string item;
    PortChoice::Result result;
    std::string name, serial;
  };
  using R = PortChoice::Result;
  // For a serial port the name ends before the brace, the remark is dropped, and the serial text
  // is the fixed RS-232C. For USB the text in braces is the serial and what follows it is ignored.
  // With no braces, all that follows the prefix becomes the name. Serial names need their number,
  // so COM alone is refused, and the USB prefix must be in capitals.
  const Case cases[] = {
      {"COM3 {сейчас используется для связи}", R::Chosen, "COM3", "RS-232C"},
      {"COM12", R::Chosen, "COM12", "RS-232C"},
      {"/dev/ttyUSB0 {используется другой программой}", R::Chosen, "/dev/ttyUSB0", "RS-232C"},
      {"USB: Adapter A {TSLY0001} - сейчас используется для связи", R::Chosen, "Adapter A", "TSLY0001"},
      {"USB: Counter {DEPC0002} - не подходит", R::Chosen, "Counter", "DEPC0002"},
      {"USB: Bare- не подходит", R::Chosen, "Bare- не подходит", ""},
      {"", R::Cleared, "", ""},
      {"Не удалось получить список портов связи", R::Refused, "", ""},
      {"COM", R::Refused, "", ""},
      {"COMX 1", R::Refused, "", ""},
      {"usb: lower case", R::Refused, "", ""},
  };
  for (const auto& c : cases) {
    const PortChoice p = ParsePortItem(c.item);
    EXPECT_EQ(p.result, c.result) << c.item;
    EXPECT_EQ(p.name, c.name) << c.item;
    EXPECT_EQ(p.serial, c.serial) << c.item;
  }
}

TEST(PortListParse, EveryListedPortParsesBackToItself) {
  const PortEntry inUse("Adapter A", "TSLY0001");
  // The adapter in use is not among these two, so MarkCurrent makes three USB entries. With the
  // three serial ports the box has six items.
  const PortList usb = {PortEntry("Adapter B", "TSLY0002"), PortEntry("Counter", "DEPC7")};
  const PortList serial = {PortEntry("COM1", ""), PortEntry("COM4", "busy"), PortEntry("/dev/ttyACM0", "")};
  const PortLists lists = MarkCurrent(usb, serial, &inUse, LinkKind::Usb);
  const PortBoxContent box = PortBoxItems(lists, kWorkstationUsbPrefix);
  ASSERT_EQ(box.items.size(), lists.usb.size() + lists.serial.size());
  for (size_t i = 0; i < box.items.size(); ++i) {
    const PortChoice p = ParsePortItem(box.items[i]);
    ASSERT_EQ(p.result, PortChoice::Result::Chosen) << box.items[i];
    if (i < lists.usb.size()) {
      EXPECT_EQ(p.name, lists.usb[i].Name());
      EXPECT_EQ(p.serial, lists.usb[i].Serial());
    } else {
      // Serial items follow the USB ones: with three adapters, item 4 is serial entry 1, COM4.
      EXPECT_EQ(p.name, lists.serial[i - lists.usb.size()].Name());
      // Compared with the constant and not with the entry, whose own serial text may be empty or
      // "busy".
      EXPECT_EQ(p.serial, kSerialPortSerial);
    }
  }
}

}  // namespace
}  // namespace qv
