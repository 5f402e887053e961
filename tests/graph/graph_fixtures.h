#pragma once
// Series builders shared by the graph tests.
#include <gtest/gtest.h>

#include <vector>

#include "data/channel_series.h"

namespace qv::test {

struct FragmentSpec {
  int64_t start;
  int64_t period;
  std::vector<float> values;
};

inline TYTFragment MakeFragment(const FragmentSpec& spec) {
  TYTFragment f;
  f.start = spec.start;
  f.period = spec.period;
  EXPECT_TRUE(f.SetSamples(spec.values.data(), static_cast<int32_t>(spec.values.size())));
  return f;
}

inline TYTFragmentList MakeSeries(const std::vector<FragmentSpec>& specs) {
  TYTFragmentList list;
  for (const FragmentSpec& s : specs) list.Add(MakeFragment(s));
  return list;
}

}  // namespace qv::test
