#pragma once
// File names compared as the file system compares them: byte for byte on
// POSIX systems, ignoring case on Windows (where "Well.3.LOG" and
// "well.3.log" name one file).
#include <string>

namespace qv {

// Whether the file name (UTF-8) begins with `prefix` and ends with `suffix`,
// the two not overlapping.
bool FileNameHasEnds(const std::string& name, const std::string& prefix, const std::string& suffix);

}  // namespace qv
