#pragma once
// A bare host side of the instrument protocol for testing the simulator and
// the links: wake-up, command echo, records with checksums and acknowledged
// writes, without retries, so that every fault shows. The workstation's own
// protocol code lives in src/instrument.
#include <cstdint>
#include <string>
#include <vector>

#include "common/services.h"
#include "link/link.h"

namespace qv::test {

class InstrumentTestClient {
 public:
  InstrumentTestClient(ILink& link, Pacer& pacer) : link_(link), pacer_(pacer) {}

  // Sets the line up as the workstation does: 38400 8N1, 1000 ms read time-out.
  bool Setup();
  // 50 ms pause, four 0x5A, one 0x59 back.
  bool WakeUp();
  // 25 ms drain, the command byte, its echo.
  bool Command(uint8_t command);
  // Wake-up, command, n data bytes and a checksum that must match.
  bool ReadRecord(uint8_t command, size_t n, std::vector<uint8_t>* data);
  // Wake-up, command, data, then the acknowledge byte (returned in *ack).
  bool WriteData(uint8_t command, const std::vector<uint8_t>& data, uint8_t* ack);
  // Wake-up, command, data; true when the acknowledge is the data's checksum.
  bool WriteChecked(uint8_t command, const std::vector<uint8_t>& data);
  bool SelectPage(int page);
  // 0xE0 on the selected page: 256 bytes and their checksum.
  bool ReadNextPage(std::vector<uint8_t>* data);
  // Reads exactly n bytes or fails.
  bool ReadExactly(size_t n, std::vector<uint8_t>* data);

  const std::string& error() const { return error_; }

 private:
  bool Fail(const std::string& why);
  void Drain(int ms);

  ILink& link_;
  Pacer& pacer_;
  std::string error_;
};

uint8_t Sum8(const std::vector<uint8_t>& data);

}  // namespace qv::test
