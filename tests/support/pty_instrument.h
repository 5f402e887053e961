#pragma once
// The instrument simulator served on a pseudo-terminal, behind a header that
// needs none of the simulator's own headers, so that tests which also use the
// data set and the record decoders can drive the real serial link against it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {

struct PtyFault {
  enum Kind { Silence, WrongChecksum, ShortAnswer, StaleBytes, SlowAnswer, MissingEcho } kind = Silence;
  int command = -1;  // command byte it strikes (0x5A: the wake-up); -1 any
  int page = -1;     // page reads of this page only; -1 any
  int times = 1;     // -1: every time
  int keepBytes = 0; // ShortAnswer
  int delayMs = 0;   // SlowAnswer
  int staleBytes = 0;
};

class PtyInstrument {
 public:
  // chars: 16 or 272 bytes; status: 1056 bytes; memory: the image from byte
  // address memoryBase on. pace: answers at 38400 baud, else as fast as the
  // pseudo-terminal takes them.
  PtyInstrument(std::vector<uint8_t> chars, std::vector<uint8_t> status, std::vector<uint8_t> memory,
                uint32_t memoryBase, bool pace = true);
  // The simulator's sample instrument of this format version with `pages`
  // recorded pages.
  static std::unique_ptr<PtyInstrument> Sample(int version, int pages, bool pace = true);
  ~PtyInstrument();

  bool Start();
  const std::string& error() const;
  std::string SlavePath() const;
  // Closes the pseudo-terminal: a pulled cable.
  void Stop();

  void AddFault(const PtyFault& fault);
  // The instrument's records and memory as it holds them.
  std::vector<uint8_t> Chars() const;
  std::vector<uint8_t> Status() const;
  std::vector<uint8_t> Memory() const;
  uint32_t MemoryBase() const;
  // The byte at an instrument address (0xFF outside the image).
  uint8_t At(uint32_t address) const;
  // Command bytes answered, without the wake-ups.
  std::vector<uint8_t> Commands() const;
  // Pages read by 0xE0, in order.
  std::vector<int> PagesRead() const;
  bool Measuring() const;
  uint64_t BytesSent() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::test
