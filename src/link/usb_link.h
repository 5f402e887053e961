#pragma once
// CUsbLink: the byte stream over an FTDI USB adapter through the D2XX
// library, loaded at run time by name. Devices are listed and opened by their
// USB serial number (falling back to the description), so an adapter keeps its
// identity whatever port number the system gives it. Without the library every
// operation fails quietly and the device list is empty.
#include <cstdint>
#include <string>

#include "link/d2xx_api.h"
#include "link/link.h"
#include "link/link_options.h"

namespace qv {

class CUsbLink : public ILink {
 public:
  // At most this many adapters are listed.
  static constexpr int kMaxDevices = 15;

  // Loads the library at once (LoadD2xx); the outcome is not reported.
  explicit CUsbLink(LinkOptions options = {});
  ~CUsbLink() override;
  CUsbLink(const CUsbLink&) = delete;
  CUsbLink& operator=(const CUsbLink&) = delete;

  // Frees a loaded library, loads it again and looks up every function;
  // at the first one missing the library is freed and left unloaded.
  bool LoadD2xx();
  bool Loaded() const { return lib_ != nullptr; }
  // The file name the link loads.
  const std::string& LibraryName() const { return libraryName_; }
  // Status of the last D2XX call (0 = FT_OK).
  d2xx::FtStatus LastStatus() const { return status_; }

  PortList EnumPorts() override;
  bool Open(const PortEntry& entry) override;
  void Close() override;
  bool Configure(uint32_t baud, int stopBits, int byteSize, uint32_t usbTransferSize,
                 uint32_t latencyMs) override;
  bool SetReadTimeout(uint32_t ms) override;
  bool Read(uint8_t* buf, size_t n, size_t* got) override;
  bool Write(const uint8_t* buf, size_t n, size_t* put) override;
  bool Purge(unsigned mask) override;
  bool ClearErrors(uint32_t* errors, ComStat* stat) override;
  bool SetRxEvent(void* event, bool on) override;
  const PortEntry* OpenedPort() const override;
  void* Handle() const override { return handle_; }
  LinkKind Kind() const override { return LinkKind::Usb; }

 private:
  struct Api {
    d2xx::FT_ListDevices_t ListDevices;
    d2xx::FT_W32_CreateFile_t W32CreateFile;
    d2xx::FT_W32_CloseHandle_t W32CloseHandle;
    d2xx::FT_Read_t Read;
    d2xx::FT_Write_t Write;
    d2xx::FT_SetBaudRate_t SetBaudRate;
    d2xx::FT_SetDivisor_t SetDivisor;
    d2xx::FT_SetDataCharacteristics_t SetDataCharacteristics;
    d2xx::FT_SetFlowControl_t SetFlowControl;
    d2xx::FT_ResetDevice_t ResetDevice;
    d2xx::FT_Purge_t Purge;
    d2xx::FT_SetTimeouts_t SetTimeouts;
    d2xx::FT_GetQueueStatus_t GetQueueStatus;
    d2xx::FT_SetLatencyTimer_t SetLatencyTimer;
    d2xx::FT_W32_ClearCommError_t W32ClearCommError;
    d2xx::FT_SetUSBParameters_t SetUSBParameters;
    d2xx::FT_SetEventNotification_t SetEventNotification;
  };

  void FreeD2xx();
  // True when the library is loaded and a device is open; otherwise sets the
  // system error code and returns false.
  bool Ready();
  // Records a call's status; false (with the system error code set) unless FT_OK.
  bool Check(d2xx::FtStatus status);

  std::string libraryName_;
  void* lib_ = nullptr;
  Api api_{};
  d2xx::FtHandle handle_ = nullptr;
  PortEntry entry_;
  d2xx::FtStatus status_ = d2xx::FT_OK;
};

// The operating-system side of loading the library (usb_link_posix.cpp,
// usb_link_win32.cpp).
namespace d2xx {
void* LoadLibraryFile(const std::string& name);
void* FindFunction(void* lib, const char* name);
void FreeLibraryFile(void* lib);
// The pause before the second close attempt (alertable on Windows).
void CloseRetryPause(int ms);
// Leaves a system error code that says a device call failed.
void SetDeviceFailure();
// Leaves the code that says the library or the device is not there.
void SetNotAvailable();
}  // namespace d2xx

}  // namespace qv
