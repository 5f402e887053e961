// The serial link on pseudo-terminals: line set-up, the two read time-outs,
// purging, exclusive open and the listing of busy ports.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "link/com_link.h"
#include "sim/pty.h"
#include "support/scripted_services.h"

namespace qv {
namespace {

using Clock = std::chrono::steady_clock;

// The steady clock ignores changes to the system time. The cast truncates, so 299.9 ms counts as
// 299.
int64_t ElapsedMs(Clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// The result points into the list, so it is valid only until the list is changed or reassigned.
// Names must match exactly, letter case included.
const PortEntry* FindPort(const PortList& list, const std::string& name) {
  for (const auto& e : list) {
    if (e.Name() == name) return &e;
  }
  return nullptr;
}

// Builds the line that TermiosMatches must accept at the given speed. cfmakeraw gives 8 data bits,
// no parity, no echo and no translation, but sets neither stop bits nor hardware flow control.
// These stay off because the struct starts zeroed.
termios RawAt(speed_t speed) {
  termios t{};
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  // With both values 0, a read returns at once with whatever is queued.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
  return t;
}

TEST(ComLinkTermios, MatchesOnlyTheRequestedRawLine) {
  struct Case {
    const char* what;
    void (*change)(termios&);
    bool matches;
  };
  const Case cases[] = {
      {"raw 38400 8N1", [](termios&) {}, true},
      {"other baud", [](termios& t) { cfsetispeed(&t, B9600), cfsetospeed(&t, B9600); }, false},
      {"parity", [](termios& t) { t.c_cflag |= PARENB; }, false},
      {"two stop bits", [](termios& t) { t.c_cflag |= CSTOPB; }, false},
      {"7 data bits", [](termios& t) { t.c_cflag = (t.c_cflag & ~CSIZE) | CS7; }, false},
      {"hardware flow", [](termios& t) { t.c_cflag |= CRTSCTS; }, false},
      {"xon/xoff", [](termios& t) { t.c_iflag |= IXON; }, false},
      {"canonical input", [](termios& t) { t.c_lflag |= ICANON; }, false},
      {"echo", [](termios& t) { t.c_lflag |= ECHO; }, false},
      {"cr translation", [](termios& t) { t.c_iflag |= ICRNL; }, false},
      {"output processing", [](termios& t) { t.c_oflag |= OPOST; }, false},
      {"blocking reads", [](termios& t) { t.c_cc[VMIN] = 1; }, false},
      {"receiver off", [](termios& t) { t.c_cflag &= ~CREAD; }, false},
  };
  for (const auto& c : cases) {
    // Each row starts from a new matching line and changes one thing, so a wrong result points at
    // that setting alone.
    termios t = RawAt(B38400);
    c.change(t);
    EXPECT_EQ(CComLink::TermiosMatches(t, 38400, 0, 8), c.matches) << c.what;
  }
  termios t = RawAt(B19200);
  EXPECT_TRUE(CComLink::TermiosMatches(t, 19200, 0, 8));
  t.c_cflag |= CSTOPB;
  // Stop bits are given as a code: 0 asks for one and 2 for two. CSTOPB, which spoiled the match
  // above, is therefore required here.
  EXPECT_TRUE(CComLink::TermiosMatches(t, 19200, 2, 8));
  EXPECT_FALSE(CComLink::TermiosMatches(t, 12345, 2, 8)) << "a baud rate the line cannot take";
}

// Plain text order would give port1, port10, port2; the number at the end has to be compared as a
// number.
TEST(ComLinkNames, ExtraPortsFollowInNumericOrder) {
  test::TempDir dir;
  for (const char* n : {"port10", "port2", "port1"}) std::ofstream(dir.file(n)) << "";
  CComLink link(LinkOptions{dir.file("port*"), {}});
  auto names = link.CandidateNames();
  std::vector<std::string> extra;
  for (const auto& n : names) {
    // The candidates can include the machine's own ports, so only names that begin with the
    // temporary directory are kept. rfind with position 0 looks for the text at the very start
    // only.
    if (n.rfind(dir.path().string(), 0) == 0) extra.push_back(n);
  }
  EXPECT_EQ(extra, (std::vector<std::string>{dir.file("port1"), dir.file("port2"), dir.file("port10")}));
  // Plain files are no terminals: tried, but not listed.
  for (const auto& e : link.EnumPorts()) EXPECT_NE(e.Name().rfind(dir.path().string(), 0), 0u);
}

TEST(ComLinkClosed, EveryOperationFailsAndCloseIsHarmless) {
  CComLink link;
  EXPECT_EQ(link.OpenedPort(), nullptr);
  EXPECT_EQ(link.Handle(), nullptr);
  EXPECT_EQ(link.Kind(), LinkKind::Serial);
  link.Close();
  link.Close();
  uint8_t b = 0;
  // The count starts at 7, so the zero below shows that a failing Read still writes it.
  size_t n = 7;
  EXPECT_FALSE(link.Read(&b, 1, &n));
  EXPECT_EQ(n, 0u);
  EXPECT_FALSE(link.Write(&b, 1, &n));
  EXPECT_FALSE(link.Configure(38400, 0, 8, 0, 0));
  EXPECT_FALSE(link.SetReadTimeout(100));
  EXPECT_FALSE(link.Purge(kPurgeBoth));
  EXPECT_FALSE(link.ClearErrors(nullptr, nullptr));
  EXPECT_FALSE(link.SetRxEvent(nullptr, true));

  PortEntry missing("/dev/no-such-port-here", "");
  // Cleared first, so that an error left by an earlier call cannot be taken for the one Open
  // reports.
  errno = 0;
  EXPECT_FALSE(link.Open(missing));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(link.OpenedPort(), nullptr);
}

// The far end of the line closes (a counter's adapter pulled out, a
// simulator gone): the next read fails at once, not after its time-out, and
// the line reports an input/output error.
TEST(ComLinkHangUpIntegration, AReadOnALineThatHasGoneFailsAtOnce) {
  // Held by pointer so that the test can destroy the pair while the link is still open.
  auto pty = std::make_unique<sim::PtyPair>(19200);
  ASSERT_TRUE(pty->ok()) << pty->error();
  CComLink link;
  ASSERT_TRUE(link.Open(PortEntry(pty->SlavePath(), "")));
  ASSERT_TRUE(link.Configure(19200, 0, 8, 0, 0));
  ASSERT_TRUE(link.SetReadTimeout(1000));
  pty.reset();
  uint8_t buf[64];
  size_t got = 7;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(link.Read(buf, sizeof buf, &got));
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(got, 0u);
  // The limit is a tenth of the 1000 ms time-out, so a read that sat out its time would not pass.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  uint32_t errors = 0;
  link.ClearErrors(&errors, nullptr);
  EXPECT_TRUE(errors & CE_IOE);
}

// Every test gets its own pseudo-terminal with the link already open on it. SetUp does not
// configure the line, so tests that transfer bytes call Configure first. A failed ASSERT in SetUp
// keeps the test body from running.
class ComLinkPtyIntegration : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok()) << pty.error();
    entry = PortEntry(pty.SlavePath(), "");
    ASSERT_TRUE(link.Open(entry)) << std::strerror(errno);
  }
  void Send(std::initializer_list<uint8_t> bytes) {
    std::vector<uint8_t> v(bytes);
    ASSERT_TRUE(pty.MasterWrite(v.data(), v.size()));
  }
  // Waits until the link sees n bytes in its input queue.
  void WaitForQueue(uint32_t n) {
    // 200 tries with a pause of 5 ms give the bytes at least one second to arrive before the wait
    // counts as failed.
    for (int i = 0; i < 200; ++i) {
      ComStat st;
      ASSERT_TRUE(link.ClearErrors(nullptr, &st));
      if (st.inQueue >= n) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    FAIL() << "bytes never arrived";
  }

  // Members are destroyed in reverse order, so the link closes before the pseudo-terminal under it
  // goes away.
  sim::PtyPair pty{9600};
  PortEntry entry;
  CComLink link;
};

TEST_F(ComLinkPtyIntegration, OpenKeepsTheEntryUntilClosed) {
  ASSERT_NE(link.OpenedPort(), nullptr);
  EXPECT_EQ(link.OpenedPort()->Name(), pty.SlavePath());
  EXPECT_NE(link.Handle(), nullptr);
  link.Close();
  EXPECT_EQ(link.OpenedPort(), nullptr);
  EXPECT_EQ(link.Handle(), nullptr);
  link.Close();
  EXPECT_TRUE(link.Open(entry)) << "the port is free again after Close";
}

TEST_F(ComLinkPtyIntegration, ConfigureRewritesAnotherBaudAndKeepsAMatchingLine) {
  ASSERT_TRUE(link.Configure(38400, 0, 8, 0, 0));
  termios t{};
  // The settings belong to the terminal and not to a descriptor, so the pair's own slave
  // descriptor shows what the link has set.
  ASSERT_EQ(tcgetattr(pty.SlaveFd(), &t), 0);
  EXPECT_EQ(cfgetospeed(&t), B38400);
  EXPECT_TRUE(CComLink::TermiosMatches(t, 38400, 0, 8));

  // Configure again on the matching line: still the same settings.
  ASSERT_TRUE(link.Configure(38400, 0, 8, 0, 0));
  ASSERT_EQ(tcgetattr(pty.SlaveFd(), &t), 0);
  EXPECT_TRUE(CComLink::TermiosMatches(t, 38400, 0, 8));

  // Someone else turns the line to cooked 9600: the next Configure puts it back.
  t.c_lflag |= ICANON | ECHO;
  cfsetispeed(&t, B9600);
  cfsetospeed(&t, B9600);
  ASSERT_EQ(tcsetattr(pty.SlaveFd(), TCSANOW, &t), 0);
  // 19200 is neither the 38400 set earlier nor the 9600 just forced on the line, so finding it
  // below proves that this call wrote it.
  ASSERT_TRUE(link.Configure(19200, 0, 8, 0, 0));
  ASSERT_EQ(tcgetattr(pty.SlaveFd(), &t), 0);
  EXPECT_EQ(cfgetospeed(&t), B19200);
  EXPECT_TRUE(CComLink::TermiosMatches(t, 19200, 0, 8));

  EXPECT_FALSE(link.Configure(12345, 0, 8, 0, 0)) << "no such baud rate";
  EXPECT_EQ(errno, EINVAL);
}

// The 256 values include carriage return, line feed, XON, XOFF and the interrupt character. A line
// that was not fully raw would translate, swallow or act on some of them.
TEST_F(ComLinkPtyIntegration, AllByteValuesPassBothWays) {
  ASSERT_TRUE(link.Configure(38400, 0, 8, 0, 0));
  ASSERT_TRUE(link.SetReadTimeout(2000));
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  size_t put = 0;
  ASSERT_TRUE(link.Write(all.data(), all.size(), &put));
  EXPECT_EQ(put, 256u);
  std::vector<uint8_t> back(256);
  ASSERT_EQ(pty.MasterRead(back.data(), back.size(), 2000), 256u);
  EXPECT_EQ(back, all);

  ASSERT_TRUE(pty.MasterWrite(all.data(), all.size()));
  std::vector<uint8_t> in(256);
  size_t got = 0;
  ASSERT_TRUE(link.Read(in.data(), in.size(), &got));
  EXPECT_EQ(got, 256u);
  EXPECT_EQ(in, all);
}

TEST_F(ComLinkPtyIntegration, TotalTimeoutEndsAReadWithNothing) {
  ASSERT_TRUE(link.Configure(38400, 0, 8, 0, 0));
  ASSERT_TRUE(link.SetReadTimeout(300));
  uint8_t buf[4];
  size_t got = 9;
  auto t0 = Clock::now();
  // Running out of time is no error: Read returns true with a count of 0, so callers have to look
  // at the count. ReadByte, used below, turns the same case into false.
  EXPECT_TRUE(link.Read(buf, sizeof buf, &got));
  const auto ms = ElapsedMs(t0);
  EXPECT_EQ(got, 0u);
  // The lower limit is 20 ms under the 300 ms time-out, which covers the truncation in ElapsedMs.
  // The upper one is wide enough for a busy machine.
  EXPECT_GE(ms, 280);
  EXPECT_LT(ms, 1500);

  uint8_t b = 0;
  EXPECT_FALSE(link.ReadByte(&b)) << "a read that succeeds with no byte";
  Send({0x42});
  EXPECT_TRUE(link.ReadByte(&b));
  EXPECT_EQ(b, 0x42);
}

TEST_F(ComLinkPtyIntegration, PauseBetweenBytesEndsARead) {
  ASSERT_TRUE(link.Configure(38400, 0, 8, 0, 0));
  ASSERT_TRUE(link.SetReadTimeout(6000));
  Send({1, 2, 3});
  // The buffer has room for ten bytes and only three are sent, so the read cannot end by being
  // full.
  uint8_t buf[10];
  size_t got = 0;
  auto t0 = Clock::now();
  EXPECT_TRUE(link.Read(buf, sizeof buf, &got));
  const auto ms = ElapsedMs(t0);
  EXPECT_EQ(got, 3u);
  EXPECT_GE(ms, 450) << "waits the inter-byte time-out after the last byte";
  EXPECT_LT(ms, 3000) << "does not wait for the total time-out";
}

TEST_F(ComLinkPtyIntegration, TrickleOfBytesStopsAtTheTotalTimeout) {
  ASSERT_TRUE(link.Configure(38400, 0, 8, 0, 0));
  ASSERT_TRUE(link.SetReadTimeout(700));
  std::atomic<bool> stop{false};
  // One byte every 100 ms keeps each gap well below the inter-byte time-out, which the test above
  // puts at 450 ms or more. Only the total of 700 ms can end the read, after about seven bytes.
  // The feeder's 40 bytes could not fill the 64-byte buffer either.
  std::thread feeder([&] {
    for (int i = 0; i < 40 && !stop; ++i) {
      uint8_t b = static_cast<uint8_t>(i);
      pty.MasterWrite(&b, 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  uint8_t buf[64];
  size_t got = 0;
  auto t0 = Clock::now();
  // An ASSERT that failed here would leave the test with the thread still joinable, and its
  // destructor would end the whole program.
  EXPECT_TRUE(link.Read(buf, sizeof buf, &got));
  const auto ms = ElapsedMs(t0);
  // Set before join, or the test would wait for the feeder to finish all 40 rounds, about four
  // seconds.
  stop = true;
  feeder.join();
  EXPECT_GE(got, 3u);
  EXPECT_LT(got, 20u);
  EXPECT_GE(ms, 650);
  EXPECT_LT(ms, 2500);
}

TEST_F(ComLinkPtyIntegration, PurgeDropsWhatHasArrived) {
  ASSERT_TRUE(link.Configure(38400, 0, 8, 0, 0));
  ASSERT_TRUE(link.SetReadTimeout(200));
  Send({9, 8, 7, 6, 5});
  // Purge drops only what is already queued. Without this wait, bytes arriving after the purge
  // would spoil the zero count below.
  WaitForQueue(5);
  uint32_t errors = 99;
  ComStat st;
  ASSERT_TRUE(link.ClearErrors(&errors, &st));
  EXPECT_EQ(errors, 0u) << "a pseudo-terminal reports no line errors";
  EXPECT_EQ(st.inQueue, 5u);

  ASSERT_TRUE(link.Purge(kPurgeRx));
  ASSERT_TRUE(link.ClearErrors(nullptr, &st));
  EXPECT_EQ(st.inQueue, 0u);
  uint8_t b;
  EXPECT_FALSE(link.ReadByte(&b));

  Send({1});
  WaitForQueue(1);
  EXPECT_TRUE(link.Purge(kPurgeTx)) << "the transmit side alone leaves the input";
  EXPECT_TRUE(link.ReadByte(&b));
  EXPECT_EQ(b, 1);
  EXPECT_TRUE(link.Purge(kPurgeBoth));
}

// A pseudo-terminal has no modem control lines to switch, yet the call must report success so that
// callers can treat it like a real port.
TEST_F(ComLinkPtyIntegration, ControlLinesOnAPseudoTerminalCountAsDone) {
  EXPECT_TRUE(link.SetControlLines(false));
  EXPECT_TRUE(link.SetControlLines(true));
}

TEST_F(ComLinkPtyIntegration, SecondOpenIsRefusedAndTheListingSaysBusy) {
  CComLink second;
  errno = 0;
  EXPECT_FALSE(second.Open(entry));
  EXPECT_EQ(errno, EBUSY);
  EXPECT_EQ(second.OpenedPort(), nullptr);

  // The pattern is the full path with no wildcard, so it adds just this one port to the listing.
  CComLink lister(LinkOptions{pty.SlavePath(), {}});
  auto list = lister.EnumPorts();
  const PortEntry* e = FindPort(list, pty.SlavePath());
  ASSERT_NE(e, nullptr);
  // The serial text of a serial port entry carries its state: "busy" while held, empty when free.
  EXPECT_EQ(e->Serial(), "busy");

  link.Close();
  list = lister.EnumPorts();
  // Assigning the new list made the old pointer invalid, so the entry is looked up again.
  e = FindPort(list, pty.SlavePath());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Serial(), "");
  EXPECT_TRUE(second.Open(entry));
}

TEST_F(ComLinkPtyIntegration, PortHeldByAnotherProcessIsBusy) {
  // The fixture's own hold must go first, or the child could not open the port.
  link.Close();
  // The first pipe tells the parent whether the child has the port; the second keeps the child
  // waiting until the parent has finished checking.
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Another program holds the port until told to let go.
    CComLink holder;
    char ok = holder.Open(entry) ? 1 : 0;
    (void)!write(ready[1], &ok, 1);
    char c;
    (void)!read(release[0], &c, 1);
    holder.Close();
    // Leaves without running the destructors and exit handlers that the child inherited from the
    // test program.
    _exit(0);
  }
  char ok = 0;
  // Blocks until the child has tried to open the port, so the checks below cannot run ahead of it.
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 1);

  CComLink mine;
  EXPECT_FALSE(mine.Open(entry));
  EXPECT_EQ(errno, EBUSY);
  CComLink lister(LinkOptions{pty.SlavePath(), {}});
  const auto list = lister.EnumPorts();
  const PortEntry* e = FindPort(list, pty.SlavePath());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Serial(), "busy");

  (void)!write(release[1], "x", 1);
  int status = 0;
  // Once the child has ended, its hold is certainly gone; opening without this wait would race
  // with its Close.
  waitpid(child, &status, 0);
  EXPECT_TRUE(mine.Open(entry));
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

TEST(ComLinkListing, MissingPortIsNotListed) {
  CComLink lister(LinkOptions{"/dev/no-such-port-[0-9]", {}});
  // The listing may still hold the machine's real ports, so the test looks for the name and does
  // not expect an empty list.
  for (const auto& e : lister.EnumPorts()) EXPECT_EQ(e.Name().find("no-such-port"), std::string::npos);
}

}  // namespace
}  // namespace qv
