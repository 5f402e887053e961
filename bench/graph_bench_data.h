#pragma once
// Long generated series for the graph benchmarks: a slow wave with noise,
// split into fragments of at most a million samples like the computation's.
#include <cmath>
#include <cstdint>
#include <vector>

#include "data/channel_series.h"

namespace qv::bench {

inline TYTFragmentList LongSeries(int64_t samples, int64_t period, uint32_t seed) {
  TYTFragmentList list;
  std::vector<float> v;
  uint32_t r = seed;
  for (int64_t done = 0; done < samples;) {
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(kMaxFragmentSamples, samples - done));
    v.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
      r = r * 1664525u + 1013904223u;
      const double t = static_cast<double>(done + i);
      v[static_cast<size_t>(i)] =
          static_cast<float>(100 + 50 * std::sin(t / 200000.0) + ((r >> 9) & 1023) / 100.0);
    }
    TYTFragment f;
    f.start = done * period;
    f.period = period;
    f.SetSamples(v.data(), n);
    list.Add(f);
    done += n;
  }
  return list;
}

}  // namespace qv::bench
