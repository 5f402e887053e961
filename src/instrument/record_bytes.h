#pragma once
// A record buffer copied into a fixed-size array: bytes the caller did not
// provide read as zero, so a decoder never reads outside what it was given.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "instrument/model_ids.h"

namespace qv {

constexpr size_t kCharBufSizeBytes = kCharBufSize;
constexpr size_t kStatusBufSizeBytes = kStatusBufSize;

template <size_t N>
std::array<uint8_t, N> PaddedCopy(std::span<const uint8_t> in) {
  std::array<uint8_t, N> out{};
  std::copy_n(in.begin(), std::min(in.size(), N), out.begin());
  return out;
}

}  // namespace qv
