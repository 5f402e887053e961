#pragma once
// A pseudo-terminal pair for the simulators: the simulator works on the
// master side, the link under test opens the slave by its path. The pair
// keeps a slave descriptor of its own open, so the master never sees a hang-up
// while the link closes and opens the port again, and it sets the line raw at
// creation, so nothing the simulator sends is echoed back before the link
// configures the port.
#include <cstdint>
#include <string>

namespace qv::sim {

class PtyPair {
 public:
  // Opens a new pair; ok() tells whether that worked (error() says why not).
  explicit PtyPair(uint32_t baud = 38400);
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return master_ >= 0; }
  const std::string& error() const { return error_; }
  // The device path the link opens ("/dev/pts/N").
  const std::string& SlavePath() const { return slavePath_; }
  // Non-blocking master descriptor.
  int MasterFd() const { return master_; }
  // The pair's own slave descriptor (for reading the line settings).
  int SlaveFd() const { return slave_; }

  // Master side I/O for tests: writes all bytes (waiting while the line is
  // full, at most timeoutMs), reads what arrives within timeoutMs.
  bool MasterWrite(const uint8_t* data, size_t n, int timeoutMs = 2000);
  size_t MasterRead(uint8_t* buf, size_t n, int timeoutMs);

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
  std::string error_;
};

}  // namespace qv::sim
