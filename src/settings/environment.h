#pragma once
// The process's surroundings that start-up needs: the running program's own
// path and the environment. Both are passed into the settings code as values
// so that tests can set them.
#include <functional>
#include <optional>
#include <string>

namespace qv {

// Looks up an environment variable; nullopt when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The real process environment (UTF-8).
EnvLookup ProcessEnvironment();

// The running program's own full path (UTF-8): /proc/self/exe on Linux,
// GetModuleFileName on Windows (with backslashes). Empty if it cannot be found.
std::string RunningProgramPath();

// How paths are composed: the Windows form joins with a backslash, the POSIX
// form with a slash. Parsing always accepts both separators.
enum class PathStyle { Windows, Posix };

constexpr PathStyle NativePathStyle() {
#ifdef _WIN32
  return PathStyle::Windows;
#else
  return PathStyle::Posix;
#endif
}

constexpr char PathSeparator(PathStyle style) { return style == PathStyle::Windows ? '\\' : '/'; }

}  // namespace qv
