#pragma once
// Durable replacement of a whole file: the bytes go to a temporary file in the
// same directory, which is flushed to disk and renamed over the target, so a
// reader (or a crash) sees either the old file or the new one, never a part.
#include <filesystem>
#include <string_view>

namespace qv {

// Throws LastErrorMsg on failure; the old file is then untouched and the
// temporary file removed.
void ReplaceFileAtomically(const std::filesystem::path& target, std::string_view bytes);

}  // namespace qv
