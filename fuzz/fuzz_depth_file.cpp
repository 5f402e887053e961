// Depth file loader on arbitrary bytes: it must refuse or load, never read
// outside the image, crash or hang; a loaded log must answer its points.
#include <cstddef>
#include <cstdint>

#include "common/last_error.h"
#include "depth/depth_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::TDepthLog log;
  try {
    log.LoadImage(data, size, "fuzz.log");
  } catch (const qv::TextError&) {
    return 0;
  } catch (const qv::LastErrorMsg&) {
    return 0;
  }
  if (log.count() < 2) __builtin_trap();
  for (int64_t i = -1; i <= log.count(); i += 1 + log.count() / 7) (void)log.GetPoint(i);
  (void)log.GetPoint(log.count() - 1);
  // A stretch over the whole log keeps every word inside 32 bits or refuses.
  log.Stretch(log.start(), log.end(), log.start(), log.end() + 1000);
  return 0;
}
