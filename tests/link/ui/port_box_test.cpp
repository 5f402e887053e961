// The port drop-down on a real (offscreen) combo box.
#include <gtest/gtest.h>

#include <QComboBox>

#include "link/ui/port_box.h"

namespace qv {
namespace {

QStringList Items(const QComboBox& box) {
  QStringList items;
  for (int i = 0; i < box.count(); ++i) items << box.itemText(i);
  return items;
}

TEST(PortBoxGui, FillsSelectsAndTagsTheBox) {
  QComboBox box;
  // Filling must replace the old content; this item may not show up in the result.
  box.addItem("stale item");
  const PortEntry inUse("COM2", "RS-232C");
  FillPortBox(&box, MarkCurrent({PortEntry("Adapter", "TSLY9")}, {PortEntry("COM1", ""), PortEntry("COM2", "")},
                                &inUse, LinkKind::Serial),
              kWorkstationUsbPrefix);
  EXPECT_EQ(Items(box), (QStringList{"USB: Adapter {TSLY9} ", "COM1", "COM2 {сейчас используется для связи}"}));
  // One USB item comes first, so the second serial port stands at position 2, counted from 0.
  EXPECT_EQ(box.currentIndex(), 2);
  EXPECT_EQ(box.property("tag").toInt(), 1);
  const PortChoice choice = ParsePortItem(box.currentText().toStdString());
  EXPECT_EQ(choice.name, "COM2");
  EXPECT_EQ(choice.serial, "RS-232C");
}

// The message takes the place of ports as ordinary items and the first is even selected. Two
// things keep it from being used as a port: the tag is 0, and ParsePortItem refuses the text.
TEST(PortBoxGui, NoPortsShowTheMessageAndTagZero) {
  QComboBox box;
  FillPortBox(&box, PortLists{}, kRecorderUsbPrefix);
  EXPECT_EQ(Items(box), (QStringList{"Не удалось получить список портов связи", "Перезапустите компьютер !!!"}));
  EXPECT_EQ(box.currentIndex(), 0);
  EXPECT_EQ(box.property("tag").toInt(), 0);
  EXPECT_EQ(ParsePortItem(box.currentText().toStdString()).result, PortChoice::Result::Refused);
}

// This overload collects the ports itself. The box is never empty, even on a machine without
// serial ports, because the two-line message then fills it. A library that cannot be loaded only
// means that no USB items appear.
TEST(PortBoxGui, ListsTheMachinePortsWithoutTheLibrary) {
  QComboBox box;
  LinkOptions options;
  options.d2xxLibrary = "/no/such/libftd2xx.so";
  options.extraPortPattern = "/no/such/port*";
  FillPortBox(&box, kWorkstationUsbPrefix, nullptr, LinkKind::Serial, options);
  ASSERT_GT(box.count(), 0);
  EXPECT_EQ(box.currentIndex(), 0);
  for (const auto& item : Items(box)) EXPECT_FALSE(item.startsWith("USB: ")) << item.toStdString();
}

}  // namespace
}  // namespace qv
