#pragma once
// Constants of the КВЕР-Б3 command protocol shared by the workstation's
// protocol code and the instrument simulator: the command bytes, the
// wake-up answer, the record sizes and the guard code of the power-off command.
#include <array>
#include <cctype>
#include <cstdint>
#include <string>

#include "instrument/model_ids.h"

namespace qv {

// Command bytes. Every command is answered first by its own echo, except the
// wake-up, which the instrument answers with kWakeUpAnswer.
enum InstrumentCommand : uint8_t {
  kCmdWakeUp = 0x5A,           // sent four times in a row
  kCmdReadChars = 0xD6,        // 16 bytes + checksum
  kCmdReadExtChars = 0xD9,     // 256 bytes + checksum (format version above 0)
  kCmdReadState = 0xDA,        // 64 bytes + checksum
  kCmdReadInstructions = 0xB3, // 256 bytes + checksum (format version 3 and above)
  kCmdSelectPage = 0xEC,       // host sends 2 bytes (low first), answer their checksum
  kCmdReadPage = 0xE0,         // 256 bytes + checksum, then the next page is selected
  kCmdTestPages = 0x9D,        // 4 bytes of failure bits + checksum; erases the 16 pages
  kCmdWriteInstructionChunk = 0xB6,  // host sends 16 bytes, offset, checksum; answer the checksum
  kCmdWritePageBuffer = 0x20,  // + 2k, k = 0..7: host sends 32 bytes, answer their checksum
  kCmdFlashPageBuffer = 0xE6,  // no answer after the echo
  kCmdSetClock = 0xD0,         // host sends a 4-byte time code, answer its checksum
  kCmdStart = 0xBA,
  kCmdStop = 0xBC,
  kCmdAnalogPowerOn = 0x80,
  kCmdPowerOff = 0x3D,         // host sends the guard code, answer its last byte
};
constexpr uint8_t kWakeUpAnswer = 0x59;

// The instrument's line: 38400 baud, 8 data bits, one stop bit, no parity.
constexpr uint32_t kInstrumentBaud = 38400;
constexpr int kInstrumentByteSize = 8;
constexpr int kOneStopBit = 0;  // the system's code for one stop bit
constexpr int kWakeUpBurst = 4;

// Record sizes: instrument/model_ids.h. The instruction records are read in one
// block of this size.
constexpr int kInstructionBlockSize = 256;
constexpr int kPageSize = 256;
constexpr int kInstructionChunkSize = 16;
constexpr int kInstructionChunkArea = 240;  // chunk offsets 0, 16, .. 224
constexpr int kPageBufferPart = 32;         // one 0x20 + 2k write

// The 3-byte guard code that must follow the power-off command; the
// instrument's firmware fixes it. This default is the one our firmware
// builds use; a workstation setting may override it (ParseGuardCode).
constexpr std::array<uint8_t, 3> kPowerOffGuardCode = {0x3D, 0xC2, 0x71};

// Reads a guard code written as three hexadecimal bytes ("3D C2 71",
// "3dc271"); false, leaving *code alone, when the text is not that.
inline bool ParseGuardCode(const std::string& text, std::array<uint8_t, 3>* code) {
  std::string hex;
  for (char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c))) {
      hex += c;
    } else if (c != ' ' && c != ',' && c != ':' && c != '-') {
      return false;
    }
  }
  if (hex.size() != 6) return false;
  std::array<uint8_t, 3> out{};
  for (int i = 0; i < 3; ++i) out[i] = static_cast<uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
  *code = out;
  return true;
}

}  // namespace qv
