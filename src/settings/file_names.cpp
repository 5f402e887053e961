/*
 * Scans names from the end, so that a dot inside a directory name is not taken for the start of an
 * extension.
 */
#include "settings/file_names.h"

namespace qv {

std::string FileExtOf(std::string_view name) {
  for (size_t i = name.size(); i-- > 0;) {
    if (name[i] == '.') return std::string(name.substr(i + 1));
    if (IsPathSeparator(name[i])) return {};
  }
  return std::string(name);
}

std::string FileDirOf(std::string_view name) {
  for (size_t i = name.size(); i-- > 0;)
    if (IsPathSeparator(name[i])) return std::string(name.substr(0, i));
  return std::string(name);
}

std::string WithFileExt(std::string_view name, std::string_view ext) {
  for (size_t i = name.size(); i-- > 0;) {
    if (name[i] == '.') return std::string(name.substr(0, i + 1)) + std::string(ext);
    // "a.b/c" with "txt" becomes "a.b/ctxt": the slash is met before the dot.
    if (IsPathSeparator(name[i])) return std::string(name) + std::string(ext);
  }
  return std::string(name);
}

}  // namespace qv
