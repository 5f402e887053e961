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

// Sizes of the two record buffers of a data set and of the records in them.
constexpr int kCharBasicSize = 16;        // characteristics, command 0xD6
constexpr int kCharExtendedSize = 256;    // extended characteristics, command 0xD9 (format version above 0)
constexpr int kCharBufSize = kCharBasicSize + kCharExtendedSize;  // 272
constexpr int kStatusBufSize = 1056;
constexpr int kInstructionAreaSize = 512; // instruction area at the start of StatusBuf
constexpr int kStateBlockOffset = 512;    // state block (command 0xDA) in StatusBuf
constexpr int kStateBlockSize = 64;

}  // namespace qv
