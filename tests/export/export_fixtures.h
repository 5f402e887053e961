/*
 * Builds channels in memory from plain numbers, so that a test can state its samples inline.
 * Samples turns a formula over the index into a vector, a FragmentSpec places such a vector on the
 * time axis, and MakeChannel packs the specs into one channel that the caller owns.
 */
#pragma once
// Channels for the table and LAS tests: float series of given samples.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/channel_series.h"
#include "support/fixtures.h"

namespace qv::test {

struct FragmentSpec {
  // Both in milliseconds: a period of 250 means four samples a second.
  int64_t start;
  int64_t period;
  std::vector<float> values;
};

inline std::unique_ptr<TChanel> MakeChannel(int number, const std::string& caption,
                                            const std::vector<FragmentSpec>& fragments,
                                            const std::string& text = "") {
  auto ch = std::make_unique<TChanel>();
  ch->number = number;
  ch->caption = caption;
  ch->text = text.empty() ? caption : text;
  for (const auto& f : fragments) {
    TYTFragment frag;
    frag.SetType(kSampleF32);
    frag.start = f.start;
    frag.period = f.period;
    frag.SetSamples(f.values.data(), static_cast<int32_t>(f.values.size()));
    ch->series.Add(frag);
  }
  return ch;
}

// n samples of f(i).
template <class F>
std::vector<float> Samples(size_t n, F f) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<float>(f(i));
  return v;
}

}  // namespace qv::test
