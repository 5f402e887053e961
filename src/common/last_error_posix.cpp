#include <cerrno>
#include <cstring>

#include "common/last_error.h"

namespace qv {

uint32_t LastSystemError() { return static_cast<uint32_t>(errno); }
void SetLastSystemError(uint32_t code) { errno = static_cast<int>(code); }

std::string SystemErrorText(uint32_t code) {
  char buf[4096];
  buf[0] = 0;
  // GNU strerror_r may return a static string instead of filling buf.
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
  const char* text = strerror_r(static_cast<int>(code), buf, sizeof buf);
  return text ? std::string(text) : std::string();
#else
  if (strerror_r(static_cast<int>(code), buf, sizeof buf) != 0) return "Unknown error " + std::to_string(code);
  return buf;
#endif
}

}  // namespace qv
