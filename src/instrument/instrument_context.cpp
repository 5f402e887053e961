#include "instrument/instrument_context.h"

namespace qv {

uint8_t Checksum8(const uint8_t* data, size_t n) {
  unsigned sum = 0;
  for (size_t i = 0; i < n; ++i) sum += data[i];
  return static_cast<uint8_t>(sum);
}

}  // namespace qv
