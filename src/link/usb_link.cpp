/*
 * Drives an FTDI adapter through a table of D2XX functions looked up at run time. LoadD2xx fills
 * api_ and sets lib_ only when all 17 functions are found, Open needs lib_ and sets handle_, and
 * the setting and transfer calls first pass Ready, which wants both. Check keeps a call's status
 * in status_ and leaves a system error code on failure. The device has to be closed before the
 * library is freed, because closing goes through the same table.
 */
#include "link/usb_link.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "common/last_error.h"

namespace qv {

using namespace d2xx;

namespace {

// FT_W32_CreateFile reports failure with INVALID_HANDLE_VALUE; a null handle
// is no use either.
bool InvalidHandle(FtHandle h) { return h == nullptr || h == reinterpret_cast<FtHandle>(-1); }

// Room for the count FT_ListDevices writes, should a library's DWORD be wider.
union CountOut {
  Dword value;
  uint64_t wide;
};

}  // namespace

// Loading can change the system error code, so the caller's code is put back afterwards.
CUsbLink::CUsbLink(LinkOptions options) : libraryName_(D2xxLibraryName(options)) {
  const uint32_t saved = LastSystemError();
  LoadD2xx();
  SetLastSystemError(saved);
}

CUsbLink::~CUsbLink() {
  Close();
  FreeD2xx();
}

void CUsbLink::FreeD2xx() {
  FreeLibraryFile(lib_);
  lib_ = nullptr;
  api_ = Api{};
}

bool CUsbLink::LoadD2xx() {
  if (lib_) {
    Close();
    FreeD2xx();
  }
  void* lib = LoadLibraryFile(libraryName_);
  if (!lib) return false;
  // The addresses are gathered in a local table first, so api_ and lib_ stay empty when a function
  // is missing.
  void* found[17] = {};
  for (int i = 0; i < 17; ++i) {
    found[i] = FindFunction(lib, kFunctionNames[i]);
    if (!found[i]) {
      FreeLibraryFile(lib);
      return false;
    }
  }
  // The table order of kFunctionNames is the field order of Api.
  static_assert(sizeof(Api) == 17 * sizeof(void*));
  std::memcpy(&api_, found, sizeof found);
  lib_ = lib;
  return true;
}

bool CUsbLink::Check(FtStatus status) {
  status_ = status;
  if (status == FT_OK) return true;
  SetDeviceFailure();
  return false;
}

bool CUsbLink::Ready() {
  if (!lib_ || !handle_) {
    SetNotAvailable();
    return false;
  }
  return true;
}

PortList CUsbLink::EnumPorts() {
  PortList list;
  if (!lib_) return list;
  // 16 entries, all empty; the library writes into the first 15.
  PortEntry entries[kMaxDevices + 1];
  // The last pointer stays null, which marks the end of the array for FT_ListDevices.
  char* pointers[kMaxDevices + 1] = {};
  for (int i = 0; i < kMaxDevices; ++i) pointers[i] = entries[i].serial;
  CountOut count{};
  status_ = api_.ListDevices(pointers, &count.value, FT_LIST_ALL | FT_OPEN_BY_SERIAL_NUMBER);
  int n = static_cast<int>(count.value);
  if (status_ != FT_OK || n <= 0) return list;
  // Only 15 buffers were handed over: with 20 adapters attached, n becomes 15.
  n = std::min(n, kMaxDevices);
  // The second listing fills the name fields of the same entries, so a serial number and a
  // description are paired by their place in the list.
  for (int i = 0; i < kMaxDevices; ++i) pointers[i] = entries[i].name;
  count = CountOut{};
  status_ = api_.ListDevices(pointers, &count.value, FT_LIST_ALL | FT_OPEN_BY_DESCRIPTION);
  for (int i = 0; i < n; ++i) {
    // Whatever the library wrote, the fields stay terminated.
    entries[i].name[PortEntry::kNameSize - 1] = 0;
    entries[i].serial[PortEntry::kSerialSize - 1] = 0;
    list.push_back(entries[i]);
  }
  return list;
}

bool CUsbLink::Open(const PortEntry& entry) {
  Close();
  if (!lib_) {
    SetNotAvailable();
    return false;
  }
  // On Windows SetDeviceFailure keeps a code that is already set; clearing it here stops an old
  // code from passing as the reason for this failure.
  SetLastSystemError(0);
  FtHandle h = api_.W32CreateFile(entry.serial, kGenericRead | kGenericWrite, 0, nullptr,
                                  kOpenExisting, kFileAttributeNormal | FT_OPEN_BY_SERIAL_NUMBER,
                                  nullptr);
  if (InvalidHandle(h)) {
    h = api_.W32CreateFile(entry.serial, kGenericRead | kGenericWrite, 0, nullptr, kOpenExisting,
                           kFileAttributeNormal | FT_OPEN_BY_DESCRIPTION, nullptr);
  }
  if (InvalidHandle(h)) {
    handle_ = nullptr;
    status_ = FT_DEVICE_NOT_OPENED;
    SetDeviceFailure();
    return false;
  }
  handle_ = h;
  status_ = FT_OK;
  entry_ = entry;
  return true;
}

void CUsbLink::Close() {
  if (!handle_) return;
  if (lib_) {
    // Open and LoadD2xx also come through here, and closing must not replace the error code the
    // caller may still want to read.
    const uint32_t saved = LastSystemError();
    // A refused close is tried once more after 250 ms. The handle is forgotten whatever the second
    // try returns.
    if (!api_.W32CloseHandle(handle_)) {
      CloseRetryPause(250);
      api_.W32CloseHandle(handle_);
    }
    SetLastSystemError(saved);
  }
  handle_ = nullptr;
}

// The settings are made in turn and the first failure ends the call, leaving the earlier ones in
// force. A latency outside 1 to 255 or a transfer size of 0 skips that setting, so passing 0 for
// both sets just the speed, the data format and no flow control.
bool CUsbLink::Configure(uint32_t baud, int stopBits, int byteSize, uint32_t usbTransferSize,
                         uint32_t latencyMs) {
  if (!Ready()) return false;
  if (!Check(api_.SetBaudRate(handle_, baud))) return false;
  if (!Check(api_.SetDataCharacteristics(handle_, static_cast<Uchar>(byteSize),
                                         static_cast<Uchar>(stopBits), FT_PARITY_NONE))) {
    return false;
  }
  if (latencyMs >= 1 && latencyMs <= 255) {
    if (!Check(api_.SetLatencyTimer(handle_, static_cast<Uchar>(latencyMs)))) return false;
  }
  if (usbTransferSize > 0) {
    // Sizes from 1 to 63 are replaced by 4096, so 32 asks for 4096 while 64 is passed on as it is.
    const Ulong size = usbTransferSize < 64 ? 4096 : usbTransferSize;
    if (!Check(api_.SetUSBParameters(handle_, size, 0))) return false;
  }
  return Check(api_.SetFlowControl(handle_, FT_FLOW_NONE, 0, 0));
}

bool CUsbLink::SetReadTimeout(uint32_t ms) {
  if (!Ready()) return false;
  return Check(api_.SetTimeouts(handle_, ms, 0));
}

// A read that times out still succeeds in D2XX, so true with *got below n, even 0, is a normal
// result.
bool CUsbLink::Read(uint8_t* buf, size_t n, size_t* got) {
  if (got) *got = 0;
  if (!Ready()) return false;
  CountOut moved{};
  // A size_t can exceed what a Dword holds; a larger request is shortened, not wrapped round.
  const Dword want = static_cast<Dword>(std::min<size_t>(n, std::numeric_limits<Dword>::max()));
  const bool ok = Check(api_.Read(handle_, buf, want, &moved.value));
  // The reported count is held to the amount asked for, so a caller using it stays within its
  // buffer.
  if (got) *got = std::min<size_t>(moved.value, want);
  return ok;
}

bool CUsbLink::Write(const uint8_t* buf, size_t n, size_t* put) {
  if (put) *put = 0;
  if (!Ready()) return false;
  CountOut moved{};
  const Dword want = static_cast<Dword>(std::min<size_t>(n, std::numeric_limits<Dword>::max()));
  // The cast is needed because the D2XX write function takes a pointer to non-const data.
  const bool ok = Check(api_.Write(handle_, const_cast<uint8_t*>(buf), want, &moved.value));
  if (put) *put = std::min<size_t>(moved.value, want);
  return ok;
}

bool CUsbLink::Purge(unsigned mask) {
  if (!Ready()) return false;
  Ulong which = 0;
  if (mask & kPurgeRx) which |= FT_PURGE_RX;
  if (mask & kPurgeTx) which |= FT_PURGE_TX;
  return Check(api_.Purge(handle_, which));
}

bool CUsbLink::ClearErrors(uint32_t* errors, ComStat* stat) {
  if (!Ready()) return false;
  // Room beyond the record, should a library's DWORD be wider.
  struct {
    FtComStat stat;
    Dword spare[6];
  } out{};
  CountOut word{};
  // This call returns a success flag and no FtStatus, so status_ is set by hand instead of through
  // Check.
  if (!api_.W32ClearCommError(handle_, &word.value, &out.stat)) {
    status_ = FT_IO_ERROR;
    SetDeviceFailure();
    return false;
  }
  status_ = FT_OK;
  if (errors) *errors = word.value;
  if (stat) {
    stat->flags = out.stat.flags;
    stat->inQueue = out.stat.inQueue;
    stat->outQueue = out.stat.outQueue;
  }
  return true;
}

bool CUsbLink::SetRxEvent(void* event, bool on) {
  // An event mask of 0 asks for no notifications, which is how they are switched off.
  if (!Ready()) return false;
  return Check(api_.SetEventNotification(handle_, on ? FT_EVENT_RXCHAR : 0, event));
}

// entry_ keeps its contents after Close, so the handle decides. The pointer refers to the member
// itself, and the next successful Open changes what it shows.
const PortEntry* CUsbLink::OpenedPort() const { return handle_ ? &entry_ : nullptr; }

}  // namespace qv
