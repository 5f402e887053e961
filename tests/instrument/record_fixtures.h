#pragma once
// Record buffers of the three models for tests.
#include <array>
#include <cstdint>
#include <fstream>
#include <string>

#include "common/binary.h"
#include "instrument/third_model.h"
#include "instrument/model_ids.h"

namespace qv::test {

using CharBuf = std::array<uint8_t, kCharBufSize>;
using StatusBuf = std::array<uint8_t, kStatusBufSize>;

// A third-model tool of format version 3: manometer and thermometer, 512-byte
// blocks, firmware 3.3.4, made 2004-03-15.
inline InstrumentId ThirdModelId() {
  InstrumentId id;
  id.present = true;
  id.number = 1234;  // above 4095 only with version 2 and above
  id.version = 3;
  id.channels = 0x0003;
  id.sensorType = 25;
  id.sensorLetterP = 1;
  id.sensorNumber = 654321;
  id.day = 15;
  id.month = 3;
  id.year = 2004;
  id.memoryKiB = 0;
  id.pressureRange = 40;
  id.designFigure = 80;
  id.modelName = "КВЕР-Б3-42";
  id.extVersion = 3;
  id.extended = true;
  id.firmwareBuild = 4;
  id.firmwareRelease = 3;
  id.instructionSlots = 14;
  id.blockSize = 512;
  id.blockCount = 8000;
  id.memoryMode = kMemoryNormal;
  return id;
}

// The same tool with another format version, channel set and memory mode
// (ext43: the fast gauge's finest fraction, 1/2^(ext43 + 1) s).
inline InstrumentId ThirdModelTool(int version, uint16_t channels, int memoryMode = kMemoryNormal, int ext43 = 0) {
  InstrumentId id = ThirdModelId();
  id.version = static_cast<uint16_t>(version);
  id.channels = channels;
  id.memoryMode = static_cast<uint8_t>(memoryMode);
  id.ext43 = static_cast<uint8_t>(ext43);
  return id;
}

inline CharBuf Chars(const InstrumentId& id) { return EncodeCharacteristics(id); }

// The state block inside StatusBuf.
inline uint8_t* State(StatusBuf& s) { return s.data() + kStateBlockOffset; }

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

}  // namespace qv::test
