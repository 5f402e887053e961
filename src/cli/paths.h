#pragma once
// File names inside the tool are UTF-8, as everywhere in the core; these turn
// them into paths and back the same way on every system (a narrow string
// means the ANSI code page to the Windows library).
#include <filesystem>
#include <string>

namespace qv::cli {

inline std::filesystem::path Utf8Path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string PathUtf8(const std::filesystem::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

}  // namespace qv::cli
