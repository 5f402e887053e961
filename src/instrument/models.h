#pragma once
// Family codes of the loaded data set: which instrument model the records in
// CharBuf and StatusBuf come from.

namespace qv {

enum InstrumentModel : int {
  ModelNone = 0,
  ModelFirst = 2,   // КВЕР-Б1, ".bin"
  ModelSecond = 5,  // КВЕР-Б2, ".qvb"
  ModelThird = 7,   // КВЕР-Б3, ".b3d"
};

// Sizes of the two record buffers of a data set.
constexpr int kCharBufSize = 272;
constexpr int kStatusBufSize = 1056;

}  // namespace qv
