/*
 * Compares both ends in place; the length check comes first so that the suffix offset cannot wrap
 * below zero.
 */
#include "recorder/file_name_match.h"

namespace qv {

bool FileNameHasEnds(const std::string& name, const std::string& prefix, const std::string& suffix) {
  return name.size() >= prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace qv
