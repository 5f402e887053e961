// CComLink on the Win32 communications API.
// windows.h comes first: its CE_ macros then stand in for link.h's constants.
#include <windows.h>

#include <cstring>
#include <string>

#include "common/last_error.h"
#include "link/com_control_block_win32.h"
#include "link/com_link.h"

namespace qv {

namespace {

// The ABORT flags end transfers in progress and the CLEAR flags empty the driver's buffers, so
// each direction is purged with both.
constexpr DWORD kPurgeRxFlags = PURGE_RXABORT | PURGE_RXCLEAR;
constexpr DWORD kPurgeTxFlags = PURGE_TXABORT | PURGE_TXCLEAR;

// "COM10" and above open only through the device namespace.
std::string DevicePath(const std::string& name) {
  // Searching from position 0 tests only the start of the name, so a name that already has the
  // prefix is not given a second one.
  if (name.rfind("\\\\.\\", 0) == 0) return name;
  return "\\\\.\\" + name;
}

// No sharing means a port that is already open, even by this process, fails with
// ERROR_ACCESS_DENIED, which EnumPorts relies on. Without the overlapped flag, Read and Write
// block until the transfer ends or times out.
HANDLE OpenPort(const std::string& name) {
  return CreateFileA(DevicePath(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0 /* no sharing */, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A modem-line call that the device does not support counts as done.
bool DoneOrUnsupported(BOOL ok) { return ok || GetLastError() == ERROR_NOT_SUPPORTED; }

}  // namespace

// Changes only these fields, so the caller must pass a block filled by GetCommState; the rest,
// such as the buffer limits, then keep the driver's values. ControlBlockMatches tests the same
// fields: one added here must be added there, or Configure may skip writing it.
void SetWantedControlBlock(DCB* dcb, uint32_t baud, int stopBits, int byteSize) {
  dcb->BaudRate = baud;
  dcb->fBinary = TRUE;
  dcb->fParity = FALSE;
  dcb->fOutxCtsFlow = FALSE;
  dcb->fOutxDsrFlow = FALSE;
  dcb->fDtrControl = DTR_CONTROL_ENABLE;
  dcb->fDsrSensitivity = FALSE;
  dcb->fTXContinueOnXoff = FALSE;
  dcb->fOutX = FALSE;
  dcb->fInX = FALSE;
  dcb->fErrorChar = FALSE;
  dcb->fNull = FALSE;
  dcb->fRtsControl = RTS_CONTROL_ENABLE;
  // After a line error the driver refuses further reads and writes until ClearCommError is called,
  // which ClearErrors does.
  dcb->fAbortOnError = TRUE;
  dcb->ByteSize = static_cast<BYTE>(byteSize);
  dcb->Parity = NOPARITY;
  // This is the Windows code, not a count: 0 is one stop bit, 1 is one and a half, 2 is two.
  dcb->StopBits = static_cast<BYTE>(stopBits);
}

bool ControlBlockMatches(const DCB& d, uint32_t baud, int stopBits, int byteSize) {
  return d.BaudRate == baud && d.fBinary && !d.fParity && !d.fOutxCtsFlow && !d.fOutxDsrFlow &&
         d.fDtrControl == DTR_CONTROL_ENABLE && !d.fDsrSensitivity && !d.fTXContinueOnXoff && !d.fOutX &&
         !d.fInX && !d.fErrorChar && !d.fNull && d.fRtsControl == RTS_CONTROL_ENABLE && d.fAbortOnError &&
         d.ByteSize == byteSize && d.Parity == NOPARITY && d.StopBits == stopBits;
}

CComLink::CComLink(LinkOptions options) : options_(std::move(options)) {}

CComLink::~CComLink() { Close(); }

// The names are guesses, COM1 to COM255; EnumPorts finds out which of them exist by opening each.
std::vector<std::string> CComLink::CandidateNames() const {
  std::vector<std::string> names;
  for (int n = 1; n <= 255; ++n) names.push_back("COM" + std::to_string(n));
  return names;
}

// Probes by opening: a port that opens is free and is closed at once, one that denies access
// exists but is held, and any other error drops the name. A port this program has open is
// therefore listed as busy too. The caller's last-error code is restored, since most probes fail.
PortList CComLink::EnumPorts() {
  PortList list;
  const DWORD saved = GetLastError();
  for (const auto& name : CandidateNames()) {
    HANDLE h = OpenPort(name);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      list.emplace_back(name, "");
    } else if (GetLastError() == ERROR_ACCESS_DENIED) {
      list.emplace_back(name, "busy");
    }
  }
  SetLastError(saved);
  return list;
}

bool CComLink::Open(const PortEntry& entry) {
  if (handle_) Close();  // a second Open must not leak the first handle
  HANDLE h = OpenPort(entry.name);
  // Failure is INVALID_HANDLE_VALUE, which is not null, while the other methods take a null
  // handle_ as closed; so it must not be stored.
  if (h == INVALID_HANDLE_VALUE) {
    handle_ = nullptr;
    return false;
  }
  handle_ = h;
  entry_ = entry;
  return true;
}

// Does nothing on a closed link, so the destructor and Open can call it freely. Keeping the
// last-error code lets a caller close after a failed call and still read why that call failed.
void CComLink::Close() {
  if (!handle_) return;
  const DWORD saved = GetLastError();
  CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
  SetLastError(saved);
}

// The two unnamed parameters, transfer size and latency, matter only to a USB link. Bytes waiting
// in either direction are lost, even when the settings turn out to be right already.
bool CComLink::Configure(uint32_t baud, int stopBits, int byteSize, uint32_t, uint32_t) {
  if (!handle_) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  HANDLE h = static_cast<HANDLE>(handle_);
  PurgeComm(h, kPurgeRxFlags | kPurgeTxFlags);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(h, &dcb)) return false;
  baud_ = baud;
  // A port already set as wanted is left alone: no SetCommState and no break clearing. After
  // SetControlLines(false) the DTR and RTS fields differ, so the next call here writes the block
  // and enables both again.
  if (ControlBlockMatches(dcb, baud, stopBits, byteSize)) return true;
  SetWantedControlBlock(&dcb, baud, stopBits, byteSize);
  // Drops what arrived since the first purge, while the old settings were still in force.
  PurgeComm(h, kPurgeRxFlags | kPurgeTxFlags);
  SetLastError(0);
  if (!SetCommState(h, &dcb)) return false;
  return DoneOrUnsupported(ClearCommBreak(h));
}

bool CComLink::SetReadTimeout(uint32_t ms) {
  if (!handle_) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  readTimeoutMs_ = ms;
  COMMTIMEOUTS t{};
  if (ms == 0) {
    // A read takes what has arrived and returns at once.
    t.ReadIntervalTimeout = MAXDWORD;
  } else {
    // Whichever limit runs out first ends the read: the gap between two bytes, or ms for the whole
    // read. The gap is timed only once a first byte has come, so a silent line waits the full ms.
    t.ReadIntervalTimeout = kInterByteTimeoutMs;
    t.ReadTotalTimeoutMultiplier = 0;
    t.ReadTotalTimeoutConstant = ms;
  }
  // Zero for both write values means writes have no time limit.
  t.WriteTotalTimeoutMultiplier = 0;
  t.WriteTotalTimeoutConstant = 0;
  return SetCommTimeouts(static_cast<HANDLE>(handle_), &t) != 0;
}

// Purges both directions first, so unread input is lost whichever way the lines are switched.
bool CComLink::SetControlLines(bool on) {
  if (!handle_) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  HANDLE h = static_cast<HANDLE>(handle_);
  PurgeComm(h, kPurgeRxFlags | kPurgeTxFlags);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(h, &dcb)) return false;
  if (on) {
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    // Must come before the two line calls: the block asks for DTR enabled, and CLRDTR then pulls
    // it low.
    SetCommState(h, &dcb);
    // The instrument interface works with DTR low and RTS high.
    const bool dtr = DoneOrUnsupported(EscapeCommFunction(h, CLRDTR));
    // Both results are taken before they are combined, so a failed CLRDTR does not keep RTS from
    // being set.
    const bool rts = DoneOrUnsupported(EscapeCommFunction(h, SETRTS));
    return dtr && rts;
  }
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  return SetCommState(h, &dcb) != 0;
}

// A time-out is not a failure: the call returns true with *got below n, possibly 0, so callers
// must check the count.
bool CComLink::Read(uint8_t* buf, size_t n, size_t* got) {
  if (got) *got = 0;
  if (!handle_) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  DWORD moved = 0;
  // ReadFile takes a 32-bit count. A plain cast would turn 0x100000000 into 0; the clamp asks for
  // 0xFFFFFFFF bytes instead.
  const DWORD want = n > MAXDWORD ? MAXDWORD : static_cast<DWORD>(n);
  const BOOL ok = ReadFile(static_cast<HANDLE>(handle_), buf, want, &moved, nullptr);
  if (got) *got = moved;
  return ok != 0;
}

bool CComLink::Write(const uint8_t* buf, size_t n, size_t* put) {
  if (put) *put = 0;
  if (!handle_) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  DWORD moved = 0;
  const DWORD want = n > MAXDWORD ? MAXDWORD : static_cast<DWORD>(n);
  const BOOL ok = WriteFile(static_cast<HANDLE>(handle_), buf, want, &moved, nullptr);
  if (put) *put = moved;
  return ok != 0;
}

// Bits other than kPurgeRx and kPurgeTx are ignored; a mask with neither succeeds without touching
// the port, but only on an open link.
bool CComLink::Purge(unsigned mask) {
  if (!handle_) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  DWORD flags = 0;
  if (mask & kPurgeRx) flags |= kPurgeRxFlags;
  if (mask & kPurgeTx) flags |= kPurgeTxFlags;
  if (flags == 0) return true;
  return PurgeComm(static_cast<HANDLE>(handle_), flags) != 0;
}

// Reading the error word also resets it in the driver, so each error is reported once. On failure
// neither output is written.
bool CComLink::ClearErrors(uint32_t* errors, ComStat* stat) {
  if (!handle_) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  DWORD word = 0;
  COMSTAT cs{};
  if (!ClearCommError(static_cast<HANDLE>(handle_), &word, &cs)) return false;
  if (errors) *errors = word;
  if (stat) {
    // The first word of COMSTAT is its bit-field of status flags.
    DWORD flags = 0;
    static_assert(sizeof(COMSTAT) >= 3 * sizeof(DWORD));
    std::memcpy(&flags, &cs, sizeof flags);
    stat->flags = flags;
    stat->inQueue = cs.cbInQue;
    stat->outQueue = cs.cbOutQue;
  }
  return true;
}

bool CComLink::SetRxEvent(void*, bool) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return false;
}

// Close leaves entry_ as it was, so handle_ decides. The pointer is to the link's own member, and
// the next successful Open changes what it shows.
const PortEntry* CComLink::OpenedPort() const { return handle_ ? &entry_ : nullptr; }

void* CComLink::Handle() const { return handle_; }

}  // namespace qv
