/*
 * Creates the link object for a port kind and settles the machine-dependent names, where a
 * non-empty option wins over the environment, and the library name ends in a per-system default.
 */
#include <cstdlib>

#include "link/com_link.h"
#include "link/link_options.h"
#include "link/usb_link.h"

namespace qv {

namespace {
// getenv gives null for an unset variable, which std::string cannot take; unset and empty
// therefore look alike to the callers.
std::string FromEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}
}  // namespace

std::string ExtraPortPattern(const LinkOptions& options) {
  if (!options.extraPortPattern.empty()) return options.extraPortPattern;
  return FromEnv(kExtraPortsEnv);
}

std::string D2xxLibraryName(const LinkOptions& options) {
  if (!options.d2xxLibrary.empty()) return options.d2xxLibrary;
  std::string env = FromEnv(kD2xxLibraryEnv);
  if (!env.empty()) return env;
#if defined(_WIN32)
  return "FTD2XX.DLL";
#else
  return "libftd2xx.so";
#endif
}

std::unique_ptr<ILink> CreateLink(LinkKind kind, const LinkOptions& options) {
  if (kind == LinkKind::Usb) return std::make_unique<CUsbLink>(options);
  return std::make_unique<CComLink>(options);
}

std::unique_ptr<ILink> CreateLink(LinkKind kind) { return CreateLink(kind, LinkOptions{}); }

}  // namespace qv
