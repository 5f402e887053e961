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

#include <memory>
#include <string>

namespace qv::test {

// A displayable channel of that number with one fragment of float samples;
// caption "K" + number, text "Канал " + number.
inline std::unique_ptr<TChanel> MakeChannel(int number, int64_t start, const std::vector<float>& values,
                                            int64_t period = 1000) {
  auto ch = std::make_unique<TChanel>();
  ch->number = number;
  ch->caption = "K" + std::to_string(number);
  ch->text = "Канал " + std::to_string(number);
  if (!values.empty()) ch->series.Add(MakeFragment({start, period, values}));
  return ch;
}

}  // namespace qv::test
