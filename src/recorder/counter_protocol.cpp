/*
 * Turns the counter's byte stream into frames and builds the bytes for both directions. Received
 * bytes enter RingBuf through Put, FindFrame cuts out one raw frame, PayloadSumOk tests it and
 * DecodeFrame reads its fields. FindFrame does not test the sum, so the caller has to do that
 * before decoding. The encoders use CheckByte to make the sum that PayloadSumOk expects.
 */
#include "recorder/counter_protocol.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/binary.h"

namespace qv {

bool RingBuf::Put(const uint8_t* data, size_t n) {
  if (n > Free()) return false;
  // With the write position at 1000, 64 bytes split into 24 up to the end of the buffer and 40
  // from its start.
  const uint32_t at = write_ % kSize;
  const size_t first = std::min<size_t>(n, kSize - at);
  std::memcpy(buf_ + at, data, first);
  std::memcpy(buf_, data + first, n - first);
  write_ += static_cast<uint32_t>(n);
  Normalise();
  return true;
}

void RingBuf::Advance(uint32_t n) {
  read_ += std::min(n, Pending());
  Normalise();
}

void RingBuf::Take(uint8_t* out, uint32_t n) {
  n = std::min(n, Pending());
  for (uint32_t i = 0; i < n; ++i) out[i] = Peek(i);
  Advance(n);
}

// Taking the same amount from both keeps Pending unchanged. Afterwards read_ is below 1024, while
// write_ may reach 2047, so the buffer index is still taken modulo kSize.
void RingBuf::Normalise() {
  while (read_ >= kSize && write_ >= kSize) {
    read_ -= kSize;
    write_ -= kSize;
  }
}

bool FindFrame(RingBuf& ring, RawFrame* frame) {
  while (ring.Pending() > 4) {
    const uint8_t b0 = ring.Peek(0), b1 = ring.Peek(1);
    size_t length = 0;
    FrameKind kind = FrameKind::Short;
    if (b0 == kSyncShort0 && b1 == kSyncShort1) {
      length = kShortPayload;
    } else if (b0 == kSyncLong1a && b1 == kSyncLong1b) {
      length = kLongPayload;
      kind = FrameKind::Long1;
    } else if (b0 == kSyncLong0a && b1 == kSyncLong0b) {
      length = kLongPayload;
      kind = FrameKind::Long0;
    } else {
      // Only one byte is dropped because the second may itself begin a sync pair, as in 00 DD DD.
      ring.Advance(1);
      continue;
    }
    // Wait on the sync until the whole frame is in.
    if (ring.Pending() <= length + 2) return false;
    ring.Advance(2);
    frame->kind = kind;
    frame->length = length;
    ring.Take(frame->payload, static_cast<uint32_t>(length));
    return true;
  }
  return false;
}

bool PayloadSumOk(const RawFrame& frame) {
  uint8_t sum = 0;
  for (size_t i = 0; i < frame.length && i < kLongPayload; ++i) sum = static_cast<uint8_t>(sum + frame.payload[i]);
  return sum == 0;
}

CounterFrame DecodeFrame(const RawFrame& frame) {
  CounterFrame f;
  const uint8_t* p = frame.payload;
  // A long payload puts three window values, 12 bytes, before the fields of a short one; past them
  // both kinds are read alike.
  if (frame.length == kLongPayload) {
    f.isLong = true;
    f.windowLow = GetI32(p);
    f.expectedMark = GetI32(p + 4);
    f.windowHigh = GetI32(p + 8);
    p += 12;
  }
  f.count = GetI32(p);
  f.time = GetI32(p + 4);
  f.status = p[8] & 0x3F;
  f.mark = (p[8] & 0x80) != 0;
  return f;
}

int CounterTypeOf(FrameKind kind) {
  switch (kind) {
    case FrameKind::Long1: return 1;
    case FrameKind::Long0: return 0;
    default: return kCounterTypeNone;
  }
}

int32_t Type0TimeToHundredths(int32_t raw) {
  // 96 ticks, one second, give 100. The product is formed in 64 bits because raw times 25 can
  // leave the int32 range.
  return static_cast<int32_t>(static_cast<int64_t>(raw) * 25 / 24);
}

uint8_t CheckByte(const uint8_t* data, size_t n) {
  uint8_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + data[i]);
  // Negating modulo 256 brings the total to 0: the data bytes 01 00 00 00 sum to 1 and get the
  // check byte FF.
  return static_cast<uint8_t>(-sum);
}

std::vector<uint8_t> EncodeSetCount(int32_t count) {
  std::vector<uint8_t> out(6);
  out[0] = kCmdSetCount;
  PutI32(&out[1], count);
  // A count of 1 is sent as 53 01 00 00 00 FF; the command byte stays out of the sum.
  out[5] = CheckByte(&out[1], 4);
  return out;
}

std::vector<uint8_t> EncodeSetWindow(int32_t expectedMark, int32_t halfWidth) {
  std::vector<uint8_t> out(10);
  out[0] = kCmdSetWindow;
  PutI32(&out[1], expectedMark);
  PutI32(&out[5], halfWidth);
  out[9] = CheckByte(&out[1], 8);
  return out;
}

// The clamp keeps the low four bits within range: 20 gives 0xFF and -3 gives 0xF0.
uint8_t AckCommand(int n) { return static_cast<uint8_t>(kCmdAckBase + std::clamp(n, 0, 15)); }

int AckFor(int status) { return status > 5 ? 15 : 1; }

std::vector<uint8_t> EncodeShortFrame(int32_t count, int32_t time, uint8_t statusByte) {
  std::vector<uint8_t> out(2 + kShortPayload);
  out[0] = kSyncShort0;
  out[1] = kSyncShort1;
  PutI32(&out[2], count);
  PutI32(&out[6], time);
  out[10] = statusByte;
  // The sum covers the nine payload bytes after the sync pair, matching what PayloadSumOk adds up.
  out[11] = CheckByte(&out[2], kShortPayload - 1);
  return out;
}

std::vector<uint8_t> EncodeLongFrame(int counterType, int32_t windowLow, int32_t expectedMark,
                                     int32_t windowHigh, int32_t count, int32_t time,
                                     uint8_t statusByte) {
  std::vector<uint8_t> out(2 + kLongPayload);
  // A counter type other than 1 is sent with the type-0 sync.
  out[0] = counterType == 1 ? kSyncLong1a : kSyncLong0a;
  out[1] = counterType == 1 ? kSyncLong1b : kSyncLong0b;
  PutI32(&out[2], windowLow);
  PutI32(&out[6], expectedMark);
  PutI32(&out[10], windowHigh);
  PutI32(&out[14], count);
  PutI32(&out[18], time);
  out[22] = statusByte;
  out[23] = CheckByte(&out[2], kLongPayload - 1);
  return out;
}

// The limits are tested before the cast because converting an out-of-range double or a NaN to
// int32_t is undefined in C++. A value of -2.7 gives -2.
int32_t TruncToI32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

}  // namespace qv
