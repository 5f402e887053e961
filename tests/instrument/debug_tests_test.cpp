// The debugging dialog's tests as core steps, against the instrument
// simulator on its memory link in virtual time.
#include "instrument/debug_tests.h"

#include <gtest/gtest.h>

#include "common/binary.h"
#include "sim/instrument_sim.h"
#include "sim/instrument_sim_link.h"
#include "support/scripted_services.h"

namespace qv {
namespace {

// Members are initialised in the order of declaration, whatever the initialiser list says. The
// link is built from sim and pacer, so it must stay declared below both.
struct Bench {
  explicit Bench(sim::SimOptions options = {}) : sim(sim::SampleImage(5, 40), options), link(sim, pacer) {
    EXPECT_TRUE(link.Open(PortEntry("SIM1", "")));
    link.Configure(38400, 0, 8, 0, 0);
    link.SetReadTimeout(1000);
  }
  // The exchange holds a pointer to the bench's link and must not outlive the bench.
  CommandExchange Ex() { return CommandExchange(&link, context, pacer, notifier); }
  test::VirtualPacer pacer;
  test::ScriptedNotifier notifier;
  InstrumentContext context;
  sim::InstrumentSim sim;
  sim::InstrumentSimLink link;
};

// Keeps the lines as the dialog would show them. The initial "old" makes clearing visible, and a
// positive stopAfterLines plays a user who closes the dialog once that many lines exist; 0 leaves
// the test running.
class LinesView : public MemoryTestView {
 public:
  void ClearLines() override { lines.clear(); }
  void AddLine(const std::string& line) override {
    lines.push_back(line);
    if (stopAfterLines > 0 && static_cast<int>(lines.size()) >= stopAfterLines) stopped = true;
  }
  // Needs a line to extend: back() on an empty vector is undefined, so AddLine has to come first.
  void ExtendLine(const std::string& text) override { lines.back() += text; }
  bool Stopped() override { return stopped; }
  std::vector<std::string> lines{"old"};
  int stopAfterLines = 0;
  bool stopped = false;
};

TEST(DebugTestsTest, ChannelLinesInDecimalOrHexadecimal) {
  // 4660 is 0x1234. Hexadecimal is padded to four digits, so 10 becomes 000A.
  EXPECT_EQ(DebugChannelLine(0, 4660, false), "№0 1234H (манометр)");
  EXPECT_EQ(DebugChannelLine(15, 4660, true), "№15 4660 (Расх-р)");
  EXPECT_EQ(DebugChannelLine(7, 10, false), "№7 000AH (напр.пит.)");

  Bench b;
  CommandExchange first = b.Ex();
  const ChannelTestResult r = RunChannelTest(first, true);
  ASSERT_EQ(r.code, kResultOk);
  ASSERT_EQ(r.lines.size(), 16u);
  // The sample instrument's last values are 1000 + 100 i.
  EXPECT_EQ(r.lines[0], "№0 1000 (манометр)");
  EXPECT_EQ(r.lines[13], "№13 2300 (ЛМ)");

  // The fault is added only after the good reading. The lambda is called on the spot because times
  // has to be set on a finished Fault.
  b.sim.AddFault([] {
    sim::Fault f(sim::FaultKind::Silence, kCmdReadState);
    f.times = -1;
    return f;
  }());
  CommandExchange ex = b.Ex();
  const ChannelTestResult silent = RunChannelTest(ex, true);
  EXPECT_EQ(silent.code, 1);
  EXPECT_EQ(LinkErrorText(silent.code), "Ошибка связи с прибором: 1");
}

TEST(DebugTestsTest, MemoryTestRangesAndFailingPages) {
  EXPECT_EQ(MemoryTestStarts(0, 20), (std::vector<int>{0, 16})) << "the last range may pass 'to'";
  EXPECT_EQ(MemoryTestStarts(5, 5), std::vector<int>{});
  // Bit 0 gives page 32, and bit 17 gives page 33, which is 17 - 16 = 1 past the start.
  EXPECT_EQ(MemoryTestFailures(32, (1u << 0) | (1u << 17)),
            (std::vector<std::string>{"   на стр. 32 (0020)", "   на стр. 33 (0021)"}));

  sim::SimOptions options;
  options.failingPages = {17, 30};
  Bench b(options);
  b.sim.ClearLog();
  CommandExchange ex = b.Ex();
  LinesView view;
  // Failing pages are reported as lines only; the result code stays kResultOk because the exchange
  // itself worked.
  EXPECT_EQ(RunMemoryTest(ex, 0, 20, view, b.pacer), kResultOk);
  EXPECT_EQ(view.lines, (std::vector<std::string>{"с 0 по 15 - OK", "с 16 по 31 - Сбой:", "   на стр. 17 (0011)",
                                                   "   на стр. 30 (001E)"}));
  // The stop command goes out once, then each range of 16 pages takes a selection and a test.
  const std::vector<uint8_t> commands = {kCmdStop, kCmdSelectPage, kCmdTestPages, kCmdSelectPage, kCmdTestPages};
  EXPECT_EQ(b.sim.Commands(), commands);
  // The tested pages are erased.
  const auto memory = b.sim.Image().memory;
  // Two ranges cover 32 pages of 256 bytes, including pages 21 to 31 beyond the requested end.
  EXPECT_TRUE(std::all_of(memory.begin(), memory.begin() + 32 * 256, [](uint8_t v) { return v == 0xFF; }));
}

TEST(DebugTestsTest, MemoryTestStopsBetweenRangesAndReportsAFailingCommand) {
  Bench b;
  CommandExchange ex = b.Ex();
  LinesView view;
  // The range's line is added before its test and extended with the result afterwards, so a stop
  // raised by the second AddLine leaves "с 16 по 31" without a result.
  view.stopAfterLines = 2;  // closed while the second range is asked for
  EXPECT_EQ(RunMemoryTest(ex, 0, 64, view, b.pacer), kResultOk);
  EXPECT_EQ(view.lines, (std::vector<std::string>{"с 0 по 15 - OK", "с 16 по 31"}));

  b.sim.AddFault([] {
    sim::Fault f(sim::FaultKind::Silence, kCmdStop);
    f.times = -1;
    return f;
  }());
  LinesView failed;
  EXPECT_EQ(RunMemoryTest(ex, 0, 64, failed, b.pacer), 1);
  EXPECT_TRUE(failed.lines.empty()) << "cleared before the stop";
}

TEST(DebugTestsTest, AnalogSupplySwitch) {
  Bench b;
  CommandExchange ex = b.Ex();
  bool ok = false;
  EXPECT_EQ(SwitchAnalogSupply(ex, true, &ok), "Команда на включение подана");
  EXPECT_TRUE(ok);
  EXPECT_TRUE(b.sim.AnalogPower());
  EXPECT_EQ(SwitchAnalogSupply(ex, false, &ok), "Команда на выключение подана");
  EXPECT_FALSE(b.sim.AnalogPower());
  b.sim.AddFault([] {
    sim::Fault f(sim::FaultKind::Silence, kCmdAnalogPowerOn);
    f.times = -1;
    return f;
  }());
  // Only the power-on command is silenced. The link error replaces the confirmation text, and ok
  // has to come back false.
  EXPECT_EQ(SwitchAnalogSupply(ex, true, &ok), "Ошибка связи с прибором: 1");
  EXPECT_FALSE(ok);
}

}  // namespace
}  // namespace qv
