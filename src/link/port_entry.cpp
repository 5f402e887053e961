#include <algorithm>
#include <cstring>

#include "link/link.h"

namespace qv {

namespace {
// Copies with truncation to the field size less one; the rest of the field is
// zeroed so the record compares and stores byte for byte.
void CopyField(char* field, size_t size, const std::string& text) {
  const size_t n = std::min(text.size(), size - 1);
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), n);
}
}  // namespace

void PortEntry::SetName(const std::string& n) { CopyField(name, kNameSize, n); }
void PortEntry::SetSerial(const std::string& s) { CopyField(serial, kSerialSize, s); }

}  // namespace qv
