#pragma once
// Where the links look for what the machine offers beyond the fixed names: a
// glob pattern of extra serial devices (pseudo-terminals in tests), and the
// file of the D2XX library. Empty fields fall back to the environment
// variables QUORVEL_EXTRA_PORTS and QUORVEL_D2XX_LIBRARY, then to the defaults.
#include <memory>
#include <string>

#include "link/link.h"

namespace qv {

struct LinkOptions {
  std::string extraPortPattern;  // e.g. "/dev/pts/*"; serial link only
  std::string d2xxLibrary;       // path or file name; USB link only
};

constexpr const char* kExtraPortsEnv = "QUORVEL_EXTRA_PORTS";
constexpr const char* kD2xxLibraryEnv = "QUORVEL_D2XX_LIBRARY";

// The option if set, else the environment variable, else empty.
std::string ExtraPortPattern(const LinkOptions& options);
// The option if set, else the environment variable, else the system's name
// of the library ("FTD2XX.DLL" on Windows, "libftd2xx.so" elsewhere).
std::string D2xxLibraryName(const LinkOptions& options);

// CreateLink with explicit options: LinkKind::Usb a CUsbLink, any other a CComLink.
std::unique_ptr<ILink> CreateLink(LinkKind kind, const LinkOptions& options);

}  // namespace qv
