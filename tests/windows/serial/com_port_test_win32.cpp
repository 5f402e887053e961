// The serial link on the Win32 comm API against a real far end: wine maps
// the COM port to a pseudo-terminal whose other side is the native peer's
// scripted line (tests/windows/peer). Where wine behaves otherwise than
// Windows, the test checks Windows' behaviour on Windows and says what wine
// does instead. A pseudo-terminal carries no line errors, breaks or modem
// lines: the CE_ bits of ClearCommError and the DTR/RTS levels are seen only
// on Windows with a real port.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "link/com_control_block_win32.h"
#include "link/com_link.h"
#include "windows/serial/serial_env.h"
#include "windows/win32_test_util.h"

namespace qv {
namespace {

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point t0) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

void Note(const std::string& what) {
  ::testing::Test::RecordProperty("wine", what);
  std::printf("[   WINE   ] %s\n", what.c_str());
}

int PortNumber(const std::string& name) { return std::atoi(name.c_str() + 3); }

class Win32ComPort : public ::testing::Test {
 protected:
  void SetUp() override {
    port = test::LinePort();
    ASSERT_FALSE(port.empty());
    ASSERT_TRUE(link.Open(PortEntry(port, ""))) << port << ": " << GetLastError();
    ASSERT_TRUE(link.Configure(38400, 0, 8, 0, 0)) << GetLastError();
    ASSERT_TRUE(link.SetReadTimeout(300));
    Drain();
  }
  HANDLE Handle() const { return static_cast<HANDLE>(link.Handle()); }
  DCB State() const {
    DCB d{};
    d.DCBlength = sizeof d;
    EXPECT_TRUE(GetCommState(Handle(), &d));
    return d;
  }
  void Ask(std::vector<uint8_t> request) {
    size_t put = 0;
    ASSERT_TRUE(link.Write(request.data(), request.size(), &put));
    ASSERT_EQ(put, request.size());
  }
  std::vector<uint8_t> ReadUpTo(size_t n, int64_t* ms = nullptr) {
    std::vector<uint8_t> buf(n);
    size_t got = 0;
    const auto t0 = Clock::now();
    EXPECT_TRUE(link.Read(buf.data(), n, &got)) << GetLastError();
    if (ms) *ms = MsSince(t0);
    buf.resize(got);
    return buf;
  }
  // The far end's line settings: baud, data bits, stop bits, parity, flags.
  std::vector<uint8_t> LineSettings() {
    Ask({'T'});
    return ReadUpTo(8);
  }
  void Drain() {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    link.Purge(kPurgeBoth);
  }

  std::string port;
  CComLink link;
};

TEST_F(Win32ComPort, MappedPortsAreListedAndOpenedExclusively) {
  const std::string instrument = test::InstrumentPortName();
  link.Close();
  const PortList ports = link.EnumPorts();
  int previous = 0;
  bool lineSeen = false, instrumentSeen = false;
  for (const auto& p : ports) {
    EXPECT_GT(PortNumber(p.Name()), previous) << "listed in the order of their numbers";
    previous = PortNumber(p.Name());
    if (p.Name() == port) lineSeen = p.Serial().empty();
    if (p.Name() == instrument) instrumentSeen = p.Serial().empty();
  }
  EXPECT_TRUE(lineSeen) << port;
  EXPECT_TRUE(instrumentSeen) << instrument;

  ASSERT_TRUE(link.Open(PortEntry(port, "")));
  ASSERT_NE(link.OpenedPort(), nullptr);
  EXPECT_EQ(link.OpenedPort()->Name(), port);
  EXPECT_NE(link.Handle(), nullptr);

  // A port another program holds: Windows refuses a second exclusive open
  // with "access denied" and the listing marks the port "busy".
  CComLink second;
  SetLastError(0);
  const bool opened = second.Open(PortEntry(port, ""));
  const DWORD code = GetLastError();
  std::string listed = "absent";
  for (const auto& p : link.EnumPorts())
    if (p.Name() == port) listed = p.Serial();
  if (test::RunningUnderWine()) {
    Note("a second exclusive open of a COM port is not refused (opened: " + std::to_string(opened) +
         ", listed as \"" + listed + "\"); Windows refuses it with error 5 and lists the port \"busy\"");
  } else {
    EXPECT_FALSE(opened);
    EXPECT_EQ(code, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(listed, "busy");
  }
  second.Close();

  link.Close();
  link.Close();
  EXPECT_EQ(link.OpenedPort(), nullptr);
}

TEST_F(Win32ComPort, ConfigureSetsTheControlBlockAndTheLine) {
  // Another program left the port at 9600 baud, 7 bits, even parity, two
  // stop bits and XON/XOFF flow control.
  DCB other = State();
  other.BaudRate = 9600;
  other.ByteSize = 7;
  other.Parity = EVENPARITY;
  other.fParity = TRUE;
  other.StopBits = TWOSTOPBITS;
  other.fOutX = other.fInX = TRUE;
  SetCommState(Handle(), &other);
  ASSERT_EQ(State().BaudRate, 9600u);

  ASSERT_TRUE(link.Configure(38400, 0, 8, 0, 0));
  const DCB d = State();
  EXPECT_EQ(d.BaudRate, 38400u);
  EXPECT_EQ(d.ByteSize, 8);
  EXPECT_EQ(d.Parity, NOPARITY);
  EXPECT_EQ(d.StopBits, ONESTOPBIT);
  EXPECT_TRUE(d.fBinary);
  EXPECT_FALSE(d.fParity || d.fOutxCtsFlow || d.fOutxDsrFlow || d.fOutX || d.fInX || d.fNull || d.fErrorChar);
  EXPECT_EQ(d.fDtrControl, static_cast<DWORD>(DTR_CONTROL_ENABLE));
  EXPECT_EQ(d.fRtsControl, static_cast<DWORD>(RTS_CONTROL_ENABLE));
  // What reached the line itself, as the far end sees it.
  EXPECT_EQ(LineSettings(), (std::vector<uint8_t>{0x00, 0x96, 0x00, 0x00, 8, 1, 0, 0}))
      << "38400 baud, 8 data bits, one stop bit, no parity, no flow control, raw";

  // A port already in that state is left alone on Windows. Wine does not
  // keep "abort on error" in the block, so there the block never matches
  // and Configure writes it again.
  if (test::RunningUnderWine()) {
    EXPECT_FALSE(d.fAbortOnError);
    DCB withAbort = d;
    withAbort.fAbortOnError = TRUE;
    EXPECT_TRUE(ControlBlockMatches(withAbort, 38400, 0, 8)) << "abort on error is all wine lacks";
    Note("GetCommState does not keep fAbortOnError, so Configure rewrites a port already in the wanted state");
  } else {
    EXPECT_TRUE(d.fAbortOnError);
    EXPECT_TRUE(ControlBlockMatches(d, 38400, 0, 8));
  }
  EXPECT_TRUE(link.Configure(38400, 0, 8, 0, 0));

  ASSERT_TRUE(link.Configure(19200, 0, 8, 0, 0)) << "another baud rate is written";
  EXPECT_EQ(State().BaudRate, 19200u);
  EXPECT_EQ(LineSettings(), (std::vector<uint8_t>{0x00, 0x4B, 0x00, 0x00, 8, 1, 0, 0}));
}

TEST_F(Win32ComPort, ReadsEndOnTheIntervalOrTheTotalTimeOut) {
  ASSERT_TRUE(link.SetReadTimeout(1500));
  COMMTIMEOUTS t{};
  ASSERT_TRUE(GetCommTimeouts(Handle(), &t));
  EXPECT_EQ(t.ReadIntervalTimeout, 500u);
  EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 0u);
  EXPECT_EQ(t.ReadTotalTimeoutConstant, 1500u);
  EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 0u);
  EXPECT_EQ(t.WriteTotalTimeoutConstant, 0u);

  // Silence: the total time-out ends the read with nothing.
  int64_t ms = 0;
  EXPECT_TRUE(ReadUpTo(10, &ms).empty());
  EXPECT_GE(ms, 1300);
  EXPECT_LT(ms, 3000);
  uint8_t b = 0;
  EXPECT_FALSE(link.ReadByte(&b)) << "a read that times out with no byte";

  // Three bytes, then 800 ms of silence, then two more: the 500 ms between
  // bytes end the first read long before the total time-out.
  Ask({'B', 3, 0x03, 0x20, 2});
  const auto first = ReadUpTo(10, &ms);
  EXPECT_EQ(first, (std::vector<uint8_t>{0x30, 0x31, 0x32}));
  EXPECT_GE(ms, 350);
  EXPECT_LT(ms, 790);
  EXPECT_EQ(ReadUpTo(10), (std::vector<uint8_t>{0x33, 0x34}));

  // All bytes asked for: the read returns as they come.
  Ask({'N', 0, 5});
  EXPECT_EQ(ReadUpTo(5, &ms).size(), 5u);
  EXPECT_LT(ms, 400);

  // A trickle faster than the interval: the total time-out still ends the read.
  ASSERT_TRUE(link.SetReadTimeout(1000));
  Ask({'D', 12, 200});
  const auto trickle = ReadUpTo(100, &ms);
  EXPECT_GE(trickle.size(), 3u);
  EXPECT_LE(trickle.size(), 7u);
  EXPECT_GE(ms, 900);
  EXPECT_LT(ms, 1600);
  std::this_thread::sleep_for(std::chrono::milliseconds(1600));
  ASSERT_TRUE(link.Purge(kPurgeRx));

  // No total time-out: a read takes what has come and returns at once.
  ASSERT_TRUE(link.SetReadTimeout(0));
  Ask({'N', 0, 4});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(ReadUpTo(100, &ms).size(), 4u);
  EXPECT_LT(ms, 200);
  EXPECT_TRUE(ReadUpTo(100, &ms).empty());
  EXPECT_LT(ms, 200);
}

TEST_F(Win32ComPort, QueueCountsAndPurge) {
  Ask({'N', 0, 40});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  uint32_t errors = 0xFFFF;
  ComStat st;
  ASSERT_TRUE(link.ClearErrors(&errors, &st));
  EXPECT_EQ(errors, 0u);
  EXPECT_EQ(st.inQueue, 40u);
  EXPECT_EQ(st.outQueue, 0u);
  EXPECT_TRUE(link.ClearErrors(nullptr, nullptr)) << "either output may be absent";

  ASSERT_TRUE(link.Purge(kPurgeRx));
  ASSERT_TRUE(link.ClearErrors(&errors, &st));
  EXPECT_EQ(st.inQueue, 0u);
  EXPECT_TRUE(ReadUpTo(10).empty()) << "the purged bytes are gone";
  EXPECT_TRUE(link.Purge(kPurgeTx));
  EXPECT_TRUE(link.Purge(kPurgeBoth));

  // The line still works after the purges.
  Ask({'N', 0, 2});
  EXPECT_EQ(ReadUpTo(2).size(), 2u);
}

TEST_F(Win32ComPort, ControlLinesForTheInstrumentInterface) {
  // On: DTR low and RTS high through the escape functions. Wine's serial
  // driver has no escape functions and fails them with "not supported",
  // which the link counts as done (as a pseudo-terminal's missing modem
  // lines on Linux).
  SetLastError(0);
  const BOOL escaped = EscapeCommFunction(Handle(), CLRDTR);
  const DWORD code = GetLastError();
  if (test::RunningUnderWine()) {
    EXPECT_FALSE(escaped);
    EXPECT_EQ(code, static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    Note("EscapeCommFunction fails with error 50 (not supported); the DTR and RTS levels are not checked");
  } else {
    EXPECT_TRUE(escaped) << code;
  }
  ASSERT_TRUE(link.SetControlLines(true));
  EXPECT_EQ(State().fDtrControl, static_cast<DWORD>(DTR_CONTROL_ENABLE));
  EXPECT_EQ(State().fRtsControl, static_cast<DWORD>(RTS_CONTROL_ENABLE));

  // Off: both controls "disable" in the block.
  ASSERT_TRUE(link.SetControlLines(false));
  if (test::RunningUnderWine()) {
    Note("GetCommState reports DTR and RTS control \"enable\" whatever was set (" +
         std::to_string(State().fDtrControl) + ", " + std::to_string(State().fRtsControl) + ")");
  } else {
    EXPECT_EQ(State().fDtrControl, static_cast<DWORD>(DTR_CONTROL_DISABLE));
    EXPECT_EQ(State().fRtsControl, static_cast<DWORD>(RTS_CONTROL_DISABLE));
  }

  ASSERT_TRUE(link.SetControlLines(true));
  Ask({'N', 0, 1});
  uint8_t b = 0;
  EXPECT_TRUE(link.ReadByte(&b));
}

}  // namespace
}  // namespace qv
