// End to end: the real serial link on a pseudo-terminal against the
// instrument simulator's server thread, in real time.
#include <gtest/gtest.h>

#include <chrono>

#include "common/binary.h"
#include "instrument/protocol_constants.h"
#include "link/com_link.h"
#include "sim/instrument_sim.h"
#include "sim/instrument_sim_pty.h"
#include "support/instrument_test_client.h"

namespace qv::sim {
namespace {

using test::InstrumentTestClient;
using test::Sum8;

// Puts the simulator behind a real serial port, so bytes cross the terminal layer and real time
// passes. Up() has to succeed before a test talks: it starts the server, opens the link on the
// slave path the server reports, and lets the client set the line up. From then on requests go
// from the client through the link and the pseudo-terminal to the server, which works on the one
// InstrumentSim. The tests compare the answers with the sample image or ask the simulator directly
// for its state and command list.
struct PtyBench {
  explicit PtyBench(InstrumentImage image = SampleImage(), SimOptions options = {})
      : sim(std::move(image), std::move(options)), server(sim), client(link, pacer) {}
  bool Up() {
    if (!server.Start()) {
      ADD_FAILURE() << server.error();
      return false;
    }
    if (!link.Open(PortEntry(server.SlavePath(), ""))) {
      ADD_FAILURE() << "open " << server.SlavePath();
      return false;
    }
    return client.Setup();
  }
  // Members are built from top to bottom: the server needs the simulator, the client needs the
  // link and the pacer. Destruction runs the other way, so the server goes before its simulator.
  RealPacer pacer;
  InstrumentSim sim;
  InstrumentSimPty server;
  CComLink link;
  InstrumentTestClient client;
};

TEST(InstrumentSimPtyIntegration, WholeCommandSetOverTheSerialLink) {
  const InstrumentImage img = SampleImage(5);
  SimOptions opt;
  opt.failingPages = {33};
  PtyBench b(img, opt);
  ASSERT_TRUE(b.Up());
  auto& c = b.client;

  std::vector<uint8_t> data;
  ASSERT_TRUE(c.ReadRecord(kCmdReadChars, 16, &data)) << c.error();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), img.chars.begin()));
  ASSERT_TRUE(c.ReadRecord(kCmdReadExtChars, 256, &data)) << c.error();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), img.chars.begin() + 16));
  ASSERT_TRUE(c.ReadRecord(kCmdReadState, 64, &data)) << c.error();
  // The first four bytes are the running clock, so only the other 60 are compared, from 512 + 4
  // on.
  EXPECT_TRUE(std::equal(data.begin() + 4, data.end(), img.status.begin() + 516));
  ASSERT_TRUE(c.ReadRecord(kCmdReadInstructions, 256, &data)) << c.error();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), img.status.begin()));

  ASSERT_TRUE(c.SelectPage(10)) << c.error();
  for (int page = 10; page < 12; ++page) {
    ASSERT_TRUE(c.ReadNextPage(&data)) << c.error();
    EXPECT_TRUE(std::equal(data.begin(), data.end(), img.memory.begin() + page * 256)) << page;
  }

  ASSERT_TRUE(c.SelectPage(32));
  ASSERT_TRUE(c.ReadRecord(kCmdTestPages, 4, &data)) << c.error();
  EXPECT_EQ(GetU32(data.data()), 1u << 1);

  std::vector<uint8_t> frame(16, 0x42);
  frame.push_back(0);
  // The sum is taken before it is appended, so it covers the 16 data bytes and the offset 0.
  frame.push_back(Sum8(frame));
  uint8_t ack = 0;
  ASSERT_TRUE(c.WriteData(kCmdWriteInstructionChunk, frame, &ack)) << c.error();
  EXPECT_EQ(ack, frame.back());

  std::vector<uint8_t> code(4);
  PutU32(code.data(), 0x514C7209u);
  ASSERT_TRUE(c.WriteChecked(kCmdSetClock, code)) << c.error();
  ASSERT_TRUE(c.ReadRecord(kCmdReadState, 64, &data));
  // The low six bits hold the seconds; masking them lets the clock run on from 9 as long as the
  // minute stays the same.
  EXPECT_EQ(GetU32(data.data()) & ~0x3Fu, 0x514C7200u) << "the clock was set (seconds may have moved)";

  // Analog power comes last because a later command can end it, and the check below needs it still
  // on.
  for (uint8_t cmd : {kCmdStart, kCmdStop, kCmdAnalogPowerOn}) {
    ASSERT_TRUE(c.WakeUp()) << c.error();
    ASSERT_TRUE(c.Command(cmd)) << int(cmd) << ": " << c.error();
  }
  EXPECT_TRUE(b.sim.AnalogPower());
  const std::vector<uint8_t> guard(kPowerOffGuardCode.begin(), kPowerOffGuardCode.end());
  ASSERT_TRUE(c.WriteData(kCmdPowerOff, guard, &ack)) << c.error();
  EXPECT_EQ(ack, guard[2]);
  EXPECT_TRUE(b.sim.PoweredOff());

  // The wake-ups sent in between do not show up in this list.
  EXPECT_EQ(b.sim.Commands(),
            (std::vector<uint8_t>{kCmdReadChars, kCmdReadExtChars, kCmdReadState, kCmdReadInstructions,
                                  kCmdSelectPage, kCmdReadPage, kCmdReadPage, kCmdSelectPage, kCmdTestPages,
                                  kCmdWriteInstructionChunk, kCmdSetClock, kCmdReadState, kCmdStart, kCmdStop,
                                  kCmdAnalogPowerOn, kCmdPowerOff}));
}

TEST(InstrumentSimPtyIntegration, OldVersionPageWritesOverTheSerialLink) {
  PtyBench b(SampleImage(1));
  ASSERT_TRUE(b.Up());
  auto& c = b.client;
  ASSERT_TRUE(c.SelectPage(20));
  // Eight commands, two apart, carry 32 bytes each. Part k is filled with k, so byte 100 must read
  // back as 100 / 32 = 3.
  for (int k = 0; k < 8; ++k) {
    ASSERT_TRUE(c.WriteChecked(static_cast<uint8_t>(kCmdWritePageBuffer + 2 * k),
                               std::vector<uint8_t>(32, static_cast<uint8_t>(k))))
        << c.error();
  }
  ASSERT_TRUE(c.WakeUp());
  ASSERT_TRUE(c.Command(kCmdFlashPageBuffer));
  ASSERT_TRUE(c.SelectPage(20));
  std::vector<uint8_t> page;
  ASSERT_TRUE(c.ReadNextPage(&page)) << c.error();
  for (int i = 0; i < 256; ++i) ASSERT_EQ(page[i], i / 32) << i;
}

TEST(InstrumentSimPtyIntegration, FaultsTravelOverTheLine) {
  PtyBench b;
  ASSERT_TRUE(b.Up());
  Fault stale(FaultKind::StaleBytes, kCmdReadChars);
  stale.bytes = {0x33, 0x44};
  b.sim.AddFault(stale);
  ASSERT_TRUE(b.client.WakeUp());
  EXPECT_FALSE(b.client.Command(kCmdReadChars)) << "the stale byte comes first";

  Fault bad(FaultKind::WrongChecksum, kCmdReadPage);
  bad.page = 2;
  b.sim.AddFault(bad);
  std::vector<uint8_t> page;
  ASSERT_TRUE(b.client.SelectPage(2));
  EXPECT_FALSE(b.client.ReadNextPage(&page));
  // The fault was good for one strike, so the same page, selected afresh, now passes.
  ASSERT_TRUE(b.client.SelectPage(2));
  EXPECT_TRUE(b.client.ReadNextPage(&page)) << b.client.error();
}

TEST(InstrumentSimPtyIntegration, StopEndsTheServerAndTheLinkSeesTheLineGo) {
  PtyBench b;
  ASSERT_TRUE(b.Up());
  ASSERT_TRUE(b.client.WakeUp());
  b.server.Stop();
  EXPECT_FALSE(b.server.Running());
  b.server.Stop();  // twice is harmless

  uint8_t byte = 0;
  const auto t0 = std::chrono::steady_clock::now();
  b.link.SetReadTimeout(200);
  EXPECT_FALSE(b.link.ReadByte(&byte));
  // The bound is far above the 200 ms timeout to leave room for real scheduling; it catches a read
  // that hangs on the dead line.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
  uint32_t errors = 0;
  ASSERT_TRUE(b.link.ClearErrors(&errors, nullptr));
  EXPECT_EQ(errors, static_cast<uint32_t>(CE_IOE)) << "the line has gone";
}

}  // namespace
}  // namespace qv::sim
