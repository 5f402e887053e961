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

inline TYTFragment MakeFragment(const FragmentSpec& shape) {
  TYTFragment f;
  f.start = shape.start;
  f.period = shape.period;
  EXPECT_TRUE(f.SetSamples(shape.values.data(), static_cast<int32_t>(shape.values.size())));
  return f;
}

inline TYTFragmentList MakeSeries(const std::vector<FragmentSpec>& shapes) {
  TYTFragmentList list;
  for (const FragmentSpec& s : shapes) list.Add(MakeFragment(s));
  return list;
}

}  // namespace qv::test
