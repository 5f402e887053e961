#include <windows.h>

#include "link/usb_link.h"

namespace qv::d2xx {

void* LoadLibraryFile(const std::string& name) {
  if (name.empty()) return nullptr;
  return reinterpret_cast<void*>(LoadLibraryA(name.c_str()));
}

void* FindFunction(void* lib, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(lib), name));
}

void FreeLibraryFile(void* lib) {
  if (lib) FreeLibrary(static_cast<HMODULE>(lib));
}

void CloseRetryPause(int ms) { SleepEx(static_cast<DWORD>(ms), TRUE); }

void SetDeviceFailure() {
  if (GetLastError() == 0) SetLastError(ERROR_GEN_FAILURE);
}
void SetNotAvailable() { SetLastError(ERROR_DEV_NOT_EXIST); }

}  // namespace qv::d2xx
