// End to end under wine: the workstation's instrument actions over the
// serial link on a COM port that wine maps to the native instrument
// simulator's pseudo-terminal. The instrument is identified, its state and
// 32 KiB of recorded memory are read and compared byte for byte with the
// image the simulator serves.
#include <gtest/gtest.h>

#include "sim/instrument_sim.h"
#include "support/instrument_rig.h"
#include "windows/serial/serial_env.h"

namespace qv {
namespace {

TEST(Win32InstrumentIntegration, IdentifiesReadsTheStateAndTheMemoryByteForByte) {
  const std::string port = test::InstrumentPortName();
  const std::string imageFile = test::InstrumentImageFile();
  ASSERT_FALSE(port.empty() || imageFile.empty());
  sim::InstrumentImage image;
  std::string error;
  ASSERT_TRUE(sim::LoadB3d(imageFile, &image, &error)) << error;
  ASSERT_GE(image.memory.size(), 32768u);

  test::InstrumentRig rig(port, "RS-232C");
  ASSERT_EQ(rig.ops->InitLink(), InitLinkResult::Identified) << rig.Messages();
  ASSERT_NE(rig.ctx.link, nullptr);
  EXPECT_EQ(rig.ctx.link->Kind(), LinkKind::Serial);
  ASSERT_NE(rig.ctx.link->OpenedPort(), nullptr);
  EXPECT_EQ(rig.ctx.link->OpenedPort()->Name(), port);
  EXPECT_EQ(rig.data.CharVersion, 5);
  EXPECT_EQ(rig.status.last(1), "Инициализация выполнена");

  rig.ops->ReadStateAction();
  EXPECT_EQ(rig.FinishAll(), (std::vector<int>{0})) << rig.Messages();
  EXPECT_TRUE(std::equal(image.chars.begin(), image.chars.end(), rig.data.CharBuf.begin()))
      << "the characteristics with their extended part";
  EXPECT_TRUE(std::equal(image.status.begin(), image.status.begin() + 256, rig.data.StatusBuf.begin()))
      << "the instruction area";
  EXPECT_TRUE(std::equal(image.status.begin() + 516, image.status.begin() + 576, rig.data.StatusBuf.begin() + 516))
      << "the state block after its running clock";
  EXPECT_EQ(rig.ui.panelShown, 1);

  rig.ops->ReadDataAction();
  EXPECT_EQ(rig.FinishAll(), (std::vector<int>{0, 0})) << rig.Messages();
  const std::vector<uint8_t> got = rig.Image();
  // Up to the write page, and the block after it.
  ASSERT_EQ(got.size(), image.memory.size() + 256);
  EXPECT_TRUE(std::equal(image.memory.begin(), image.memory.end(), got.begin())) << "the memory byte for byte";
  EXPECT_EQ(std::count(got.end() - 256, got.end(), 0xFF), 256) << "the unwritten block reads as erased";
  EXPECT_TRUE(rig.data.DataPresent);
  EXPECT_EQ(rig.ui.saves, 1);
  EXPECT_TRUE(rig.notifier.messages().empty()) << rig.Messages();

  rig.ops->CloseLink();
}

}  // namespace
}  // namespace qv
