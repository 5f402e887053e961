// ListPorts over the real links: a pseudo-terminal as an extra serial port
// and the test D2XX library's adapters.
#include <gtest/gtest.h>

#include "link/com_link.h"
#include "link/port_list.h"
#include "sim/pty.h"

namespace qv {
namespace {

TEST(PortListIntegration, ListsTheRealPortsAndMarksTheOneInUse) {
  sim::PtyPair free, held;
  ASSERT_TRUE(free.ok() && held.ok());
  LinkOptions options;
  // The wildcard also matches other terminals open on the machine, so the checks below search for
  // the two ports by name and expect no fixed count.
  options.extraPortPattern = "/dev/pts/[0-9]*";
  options.d2xxLibrary = QUORVEL_TEST_D2XX_PATH;
  // Has to be in place before ListPorts, which loads the library and asks it for its adapters.
  setenv("QUORVEL_D2XX_DEVICES", "tsly0005|Instrument adapter", 1);

  CComLink other;  // another program's hold on a port
  ASSERT_TRUE(other.Open(PortEntry(held.SlavePath(), "")));
  const PortEntry current(free.SlavePath(), "RS-232C");
  const PortLists lists = ListPorts(true, true, &current, LinkKind::Serial, options);
  unsetenv("QUORVEL_D2XX_DEVICES");

  ASSERT_EQ(lists.usb.size(), 1u);
  EXPECT_EQ(lists.usb[0].Serial(), "tsly0005");
  ASSERT_GT(lists.currentIndex, 0);
  // A positive currentIndex counts serial ports from 1, hence the step back by one.
  EXPECT_EQ(lists.serial[lists.currentIndex - 1].Name(), free.SlavePath());

  const PortBoxContent box = PortBoxItems(lists, kWorkstationUsbPrefix);
  EXPECT_EQ(box.items[0], "USB: Instrument adapter {tsly0005} ");
  EXPECT_EQ(box.items[box.selected], free.SlavePath() + " {сейчас используется для связи}");
  bool busyShown = false;
  // The position of the held port is not known, so every item is compared and one match is enough.
  for (const auto& item : box.items) busyShown |= item == held.SlavePath() + " {используется другой программой}";
  EXPECT_TRUE(busyShown);

  const PortLists serialOnly = ListPorts(false, true, nullptr, LinkKind::Serial, options);
  EXPECT_TRUE(serialOnly.usb.empty());
  // With no current port given, the index is 0, which marks nothing.
  EXPECT_EQ(serialOnly.currentIndex, 0);
}

}  // namespace
}  // namespace qv
