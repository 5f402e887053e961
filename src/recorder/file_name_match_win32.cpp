/*
 * Matches the two ends of a name in UTF-16 with the system's ordinal comparison. Lengths are taken
 * after widening, because the comparison counts UTF-16 units and not UTF-8 bytes.
 */
#include <windows.h>

#include "recorder/file_name_match.h"

namespace qv {

namespace {
std::wstring Widen(const std::string& s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// The ordinal comparison that ignores case is the one the file system uses.
bool SameIgnoringCase(const wchar_t* a, const std::wstring& b) {
  // Both sides get b's length, so a must hold at least that many units; the caller's size check
  // ensures it.
  return b.empty() ||
         CompareStringOrdinal(a, static_cast<int>(b.size()), b.data(), static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}
}  // namespace

bool FileNameHasEnds(const std::string& name, const std::string& prefix, const std::string& suffix) {
  const std::wstring n = Widen(name), p = Widen(prefix), s = Widen(suffix);
  return n.size() >= p.size() + s.size() && SameIgnoringCase(n.data(), p) &&
         SameIgnoringCase(n.data() + (n.size() - s.size()), s);
}

}  // namespace qv
