// The splitting of each model on arbitrary characteristics, status and image.
//
// Byte 0 chooses the model (bits 0-1: 0, 1 third, 2 second, 3 first), NoTime
// (bit 3) and the clock factor (bits 4-7). With bit 2 clear the rest is taken
// as it is: 272 bytes of characteristics, 1056 of status, then the image.
// With bit 2 set the rest is laid over a small synthesized run of that model
// (xor, from a starting offset in the next four bytes), so that the walk gets
// deep into well-formed pages before it meets the damage.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/binary.h"
#include "data/channel_splitting.h"
#include "sim/synth.h"

namespace {

const qv::sim::SynthesizedRun& Base(qv::InstrumentModel model) {
  static const qv::sim::SynthesizedRun runs[3] = {
      [] {
        auto r = qv::sim::StandardRun(qv::ModelThird, 1);
        r.profile = qv::sim::StandardProfile({{100, 200}}, 2.0);
        r.instructions[1].durationS = 300;
        r.instructions[3].durationS = 200;
        r.pauses = {{150, 20}};
        r.keepTruth = false;
        return qv::sim::Synthesize(r);
      }(),
      [] {
        auto r = qv::sim::StandardRun(qv::ModelSecond, 1);
        r.instructions[1].durationS = 200;
        r.instructions[3].durationS = 100;
        r.keepTruth = false;
        return qv::sim::Synthesize(r);
      }(),
      [] {
        auto r = qv::sim::StandardRun(qv::ModelFirst, 1);
        r.readoutS = 500;
        r.keepTruth = false;
        return qv::sim::Synthesize(r);
      }(),
  };
  return runs[model == qv::ModelThird ? 0 : model == qv::ModelSecond ? 1 : 2];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  const int pick = mode & 3;
  const qv::InstrumentModel model =
      pick < 2 ? qv::ModelThird : pick == 2 ? qv::ModelSecond : qv::ModelFirst;
  const int code = pick < 2 ? 7 : pick == 2 ? 5 : 2;
  qv::SplitOptions options;
  options.noTime = (mode & 0x08) != 0;
  const float clocks[16] = {1.0f, 0.0f, -1.0f, 1e30f, 1e-30f, 0.5f, 2.0f, 1.02f,
                            1.0f, 1.0f, 1.0f,  1.0f,  1.0f,   1.0f, 1.0f, 1.0f};
  options.clockK = clocks[mode >> 4];
  data += 1;
  size -= 1;

  std::vector<uint8_t> chars(272, 0), status(1056, 0), image;
  if (mode & 0x04) {
    const auto& base = Base(model);
    std::memcpy(chars.data(), base.charBuf.data(), 272);
    std::memcpy(status.data(), base.statusBuf.data(), 1056);
    image = base.image;
    if (size < 4) return 0;
    // Damage laid over the whole of characteristics, status and image.
    const size_t total = chars.size() + status.size() + image.size();
    size_t at = qv::GetU32(data) % total;
    for (size_t i = 4; i < size; ++i, ++at) {
      const size_t p = at % total;
      if (p < 272) chars[p] ^= data[i];
      else if (p < 272 + 1056) status[p - 272] ^= data[i];
      else image[p - 272 - 1056] ^= data[i];
    }
  } else {
    const size_t c = size < 272 ? size : 272;
    std::memcpy(chars.data(), data, c);
    data += c, size -= c;
    const size_t s = size < 1056 ? size : 1056;
    std::memcpy(status.data(), data, s);
    data += s, size -= s;
    image.assign(data, data + size);  // exactly the bytes given: reads past it are caught
  }
  qv::RawChannelSet set =
      qv::SplitImage(code, chars.data(), status.data(), image.data(), image.size(), options, {});
  // Every fragment must hold what it says.
  for (const auto& slot : set.slots) {
    if (!slot) continue;
    for (const auto& f : slot->fragments) {
      if (f.Count() > 0 && (f.Data() == nullptr || f.Capacity() < f.Count() * f.sampleSize)) __builtin_trap();
      if (f.Count() > 0) {
        volatile uint8_t last = f.Data()[static_cast<size_t>(f.Count()) * f.sampleSize - 1];
        (void)last;
      }
    }
  }
  return 0;
}
