/*
 * Wraps dlopen, dlsym and dlclose for CUsbLink, provides its pause before a second close, and
 * reports failures through errno.
 */
#include <dlfcn.h>
#include <time.h>

#include <cerrno>

#include "link/usb_link.h"

namespace qv::d2xx {

void* LoadLibraryFile(const std::string& name) {
  if (name.empty()) return nullptr;
  return dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* FindFunction(void* lib, const char* name) { return dlsym(lib, name); }

void FreeLibraryFile(void* lib) {
  if (lib) dlclose(lib);
}

void CloseRetryPause(int ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  // nanosleep writes back the time left, so a signal does not cut the pause short.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void SetDeviceFailure() { errno = EIO; }
void SetNotAvailable() { errno = ENODEV; }

}  // namespace qv::d2xx
