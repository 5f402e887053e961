#pragma once
// The depth pulse counter's wire protocol: the receive ring buffer, the frame
// finder, the frames the counter streams and the commands it accepts.
//
// Counter -> recorder: two sync bytes and a payload whose 8-bit sum is 0.
//   0xDD 0xDD  short frame, 10 bytes: count, time, status byte, check byte
//   0xAA 0xFF  long frame of a type-1 counter, 22 bytes:
//              window low, expected mark, window high, count, time, status, check
//   0xDD 0xFF  long frame of a type-0 counter, 22 bytes, as above
// All integers little-endian int32. Status byte: bits 0-5 status value, bit 7
// magnetic mark seen. Type-0 counters count time in 1/96 s.
//
// Recorder -> counter: a command byte, then for commands with data the data
// bytes, whose last byte makes the data bytes sum to 0 (the command byte is
// not counted).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

// Line settings of the counter: 19200 baud, 8N1, 200 ms read time-out.
constexpr uint32_t kCounterBaud = 19200;
constexpr uint32_t kCounterReadTimeoutMs = 200;
constexpr size_t kCounterReadChunk = 64;

constexpr uint8_t kSyncShort0 = 0xDD, kSyncShort1 = 0xDD;
constexpr uint8_t kSyncLong1a = 0xAA, kSyncLong1b = 0xFF;
constexpr uint8_t kSyncLong0a = 0xDD, kSyncLong0b = 0xFF;
constexpr size_t kShortPayload = 10;
constexpr size_t kLongPayload = 22;

constexpr uint8_t kCmdSetCount = 0x53;   // 'S' + count + check
constexpr uint8_t kCmdSetWindow = 0x18;  // expected mark + half width + check
constexpr uint8_t kCmdAckBase = 0xF0;    // 0xF0 + n answers a non-zero status

// The receive ring: bytes are stored at write position modulo size; after
// every move both positions are reduced by size while both are at least size.
class RingBuf {
 public:
  static constexpr uint32_t kSize = 1024;

  uint32_t Pending() const { return write_ - read_; }
  uint32_t Free() const { return kSize - Pending(); }
  uint32_t ReadPos() const { return read_; }
  uint32_t WritePos() const { return write_; }

  // Copies n bytes in (in two parts across the end); false, with nothing
  // stored, when they do not fit into the free room.
  bool Put(const uint8_t* data, size_t n);
  // The byte `offset` places after the read position (offset < Pending()).
  uint8_t Peek(uint32_t offset) const { return buf_[(read_ + offset) % kSize]; }
  // Drops n pending bytes (n <= Pending()).
  void Advance(uint32_t n);
  // Copies n pending bytes out and drops them (n <= Pending()).
  void Take(uint8_t* out, uint32_t n);
  void Clear() { read_ = write_ = 0; }

 private:
  void Normalise();
  uint8_t buf_[kSize] = {};
  uint32_t read_ = 0;
  uint32_t write_ = 0;
};

enum class FrameKind { Short, Long1, Long0 };

struct RawFrame {
  FrameKind kind = FrameKind::Short;
  size_t length = 0;  // payload bytes: 10 or 22
  uint8_t payload[kLongPayload] = {};
};

// Finds the next frame at the read position. Bytes that do not start a sync
// pair are skipped one by one while more than 4 are pending; on a sync pair
// whose frame is not complete yet the read position stays on the sync and
// false is returned (wait for more bytes).
bool FindFrame(RingBuf& ring, RawFrame* frame);

// True when the 8-bit sum of the payload is 0.
bool PayloadSumOk(const RawFrame& frame);

// The decoded contents of a frame (time as sent, before any conversion).
struct CounterFrame {
  bool isLong = false;
  int32_t windowLow = 0, expectedMark = 0, windowHigh = 0;  // long frames only
  int32_t count = 0;
  int32_t time = 0;
  int32_t status = 0;  // bits 0-5 of the status byte
  bool mark = false;   // bit 7 of the status byte
};
CounterFrame DecodeFrame(const RawFrame& frame);

// Counter types: 0 counts time in 1/96 s, 1 in hundredths.
constexpr int kCounterTypeNone = -1;
int CounterTypeOf(FrameKind kind);  // long frames only; -1 for short frames
// Type-0 time to hundredths of a second: x 25 / 24, 64-bit, truncating.
int32_t Type0TimeToHundredths(int32_t raw);

// Check byte making the data bytes sum to 0.
uint8_t CheckByte(const uint8_t* data, size_t n);

// Command bytes, command byte first.
std::vector<uint8_t> EncodeSetCount(int32_t count);
std::vector<uint8_t> EncodeSetWindow(int32_t expectedMark, int32_t halfWidth);
// 0xF0 + min(n, 15).
uint8_t AckCommand(int n);
// The answer a status value asks for: 15 when above 5, else 1.
int AckFor(int status);

// Frames as the counter sends them (used by the counter simulator and tests).
// statusByte carries the status value in bits 0-5 and the mark in bit 7.
std::vector<uint8_t> EncodeShortFrame(int32_t count, int32_t time, uint8_t statusByte);
std::vector<uint8_t> EncodeLongFrame(int counterType, int32_t windowLow, int32_t expectedMark,
                                     int32_t windowHigh, int32_t count, int32_t time,
                                     uint8_t statusByte);
inline uint8_t StatusByte(int status, bool mark) {
  return static_cast<uint8_t>((status & 0x3F) | (mark ? 0x80 : 0));
}

// Truncation toward zero into int32, saturating at the range ends; NaN gives 0.
int32_t TruncToI32(double v);

}  // namespace qv
