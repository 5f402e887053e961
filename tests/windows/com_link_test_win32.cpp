// The serial link's Win32 side without a port: the control-block rule of
// Configure, the names tried, and a closed or missing port. The link on a
// port (wine maps it to a pseudo-terminal) is in serial/.
#include <gtest/gtest.h>

#include <functional>

#include "link/com_control_block_win32.h"
#include "link/com_link.h"

namespace qv {
namespace {

// Gives the block as SetWantedControlBlock leaves it. Starting from a zeroed block would hide a
// forgotten field, since many of the wanted values are zero.
DCB Wanted(uint32_t baud = 38400) {
  DCB d{};
  d.DCBlength = sizeof d;
  // What a port may have had before: everything the other way round.
  d.fParity = d.fOutxCtsFlow = d.fOutxDsrFlow = d.fDsrSensitivity = d.fTXContinueOnXoff = 1;
  d.fOutX = d.fInX = d.fErrorChar = d.fNull = 1;
  d.fDtrControl = DTR_CONTROL_HANDSHAKE;
  d.fRtsControl = RTS_CONTROL_TOGGLE;
  d.Parity = EVENPARITY;
  d.XonLim = 77;  // a field Configure has no rule for
  SetWantedControlBlock(&d, baud, ONESTOPBIT, 8);
  return d;
}

TEST(Win32ComControlBlock, EveryListedFieldTakesPartInTheComparison) {
  const DCB wanted = Wanted();
  EXPECT_TRUE(ControlBlockMatches(wanted, 38400, ONESTOPBIT, 8));
  EXPECT_EQ(wanted.XonLim, 77) << "fields without a rule are kept";
  // Each of these three calls differs from the wanted settings in one argument, so each argument
  // is shown to count by itself.
  EXPECT_FALSE(ControlBlockMatches(wanted, 19200, ONESTOPBIT, 8));
  EXPECT_FALSE(ControlBlockMatches(wanted, 38400, TWOSTOPBITS, 8));
  EXPECT_FALSE(ControlBlockMatches(wanted, 38400, ONESTOPBIT, 7));

  // Each entry spoils one field with a value the rule does not want. A field added to the rule
  // needs an entry here, or neither its setting nor its comparison is tested.
  const std::pair<const char*, std::function<void(DCB&)>> changes[] = {
      {"fBinary", [](DCB& d) { d.fBinary = 0; }},
      {"fParity", [](DCB& d) { d.fParity = 1; }},
      {"fOutxCtsFlow", [](DCB& d) { d.fOutxCtsFlow = 1; }},
      {"fOutxDsrFlow", [](DCB& d) { d.fOutxDsrFlow = 1; }},
      {"fDtrControl", [](DCB& d) { d.fDtrControl = DTR_CONTROL_DISABLE; }},
      {"fDsrSensitivity", [](DCB& d) { d.fDsrSensitivity = 1; }},
      {"fTXContinueOnXoff", [](DCB& d) { d.fTXContinueOnXoff = 1; }},
      {"fOutX", [](DCB& d) { d.fOutX = 1; }},
      {"fInX", [](DCB& d) { d.fInX = 1; }},
      {"fErrorChar", [](DCB& d) { d.fErrorChar = 1; }},
      {"fNull", [](DCB& d) { d.fNull = 1; }},
      {"fRtsControl", [](DCB& d) { d.fRtsControl = RTS_CONTROL_HANDSHAKE; }},
      {"fAbortOnError", [](DCB& d) { d.fAbortOnError = 0; }},
      {"ByteSize", [](DCB& d) { d.ByteSize = 7; }},
      {"Parity", [](DCB& d) { d.Parity = ODDPARITY; }},
      {"StopBits", [](DCB& d) { d.StopBits = ONE5STOPBITS; }},
      {"BaudRate", [](DCB& d) { d.BaudRate = 9600; }},
  };
  for (const auto& [field, change] : changes) {
    // A fresh copy each time, so the mismatch can come only from the field just changed. Setting
    // the block again must then repair that field.
    DCB d = wanted;
    change(d);
    EXPECT_FALSE(ControlBlockMatches(d, 38400, ONESTOPBIT, 8)) << field << " is not compared";
    SetWantedControlBlock(&d, 38400, ONESTOPBIT, 8);
    EXPECT_TRUE(ControlBlockMatches(d, 38400, ONESTOPBIT, 8)) << field << " is not set";
  }
}

TEST(Win32ComLinkClosed, EveryOperationFailsWithInvalidHandle) {
  CComLink link;
  const auto names = link.CandidateNames();
  // The names run from COM1 to COM255 without a gap at either end.
  ASSERT_EQ(names.size(), 255u);
  EXPECT_EQ(names.front(), "COM1");
  EXPECT_EQ(names.back(), "COM255");
  EXPECT_EQ(link.Kind(), LinkKind::Serial);
  EXPECT_EQ(link.OpenedPort(), nullptr);
  EXPECT_EQ(link.Handle(), nullptr);

  // The arguments are valid ones, such as 38400 baud with stop-bit code 0 (ONESTOPBIT), so that
  // the closed port is the reason for the failure.
  const std::pair<const char*, std::function<bool()>> calls[] = {
      {"Configure", [&] { return link.Configure(38400, 0, 8, 0, 0); }},
      {"SetReadTimeout", [&] { return link.SetReadTimeout(1000); }},
      {"SetControlLines", [&] { return link.SetControlLines(true); }},
      {"Purge", [&] { return link.Purge(kPurgeBoth); }},
      {"ClearErrors", [&] { return link.ClearErrors(nullptr, nullptr); }},
      {"ReadByte", [&] { uint8_t b; return link.ReadByte(&b); }},
      {"WriteByte", [&] { return link.WriteByte(0x5A); }},
  };
  for (const auto& [name, call] : calls) {
    // Cleared before each call, so a code left by the previous one cannot pass for this one's.
    SetLastError(0);
    EXPECT_FALSE(call()) << name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << name;
  }
  // Closing a link that was never opened, even twice, has to be harmless.
  link.Close();
  link.Close();
  SetLastError(0);
  // Unlike the calls above, this one reports that the operation is not supported, not that the
  // handle is invalid.
  EXPECT_FALSE(link.SetRxEvent(nullptr, true));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

TEST(Win32ComLinkClosed, AMissingPortIsNeitherOpenedNorListed) {
  CComLink link;
  SetLastError(0);
  // Relies on the test machine having no COM250. The failed attempt must leave neither a port
  // entry nor a handle behind.
  EXPECT_FALSE(link.Open(PortEntry("COM250", "")));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(link.OpenedPort(), nullptr);
  EXPECT_EQ(link.Handle(), nullptr);
  // A nonzero code is planted because a listing that resets the last error to 0 would go unnoticed
  // if it were 0 already.
  SetLastError(ERROR_BUSY);
  const PortList ports = link.EnumPorts();
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY)) << "listing keeps the caller's code";
  // The machine may have real ports or none, so the number is not checked. rfind with position 0
  // tests that the name starts with COM.
  for (const auto& p : ports) {
    EXPECT_NE(p.Name(), "COM250");
    EXPECT_EQ(p.Name().rfind("COM", 0), 0u) << p.Name();
  }
}

}  // namespace
}  // namespace qv
