#pragma once
// CComLink: the serial-port link. Raw 8 data bits, no parity, at the requested
// baud rate; exclusive open; reads return when all bytes came, when 500 ms
// pass between two bytes, or when the total read time-out expires.
// Linux: termios on the device path (/dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM*);
// Windows: the comm API on "COM1".."COM255".
#include <cstdint>
#include <string>
#include <vector>

#include "link/link.h"
#include "link/link_options.h"

#if !defined(_WIN32)
struct termios;
#endif

namespace qv {

class CComLink : public ILink {
 public:
  // Pause between two received bytes that ends a read.
  static constexpr uint32_t kInterByteTimeoutMs = 500;

  explicit CComLink(LinkOptions options = {});
  ~CComLink() override;
  CComLink(const CComLink&) = delete;
  CComLink& operator=(const CComLink&) = delete;

  // The ports that exist, in the order tried: a port another program holds
  // has serial "busy"; one that cannot be opened for another reason is left out.
  PortList EnumPorts() override;
  bool Open(const PortEntry& entry) override;
  void Close() override;
  bool Configure(uint32_t baud, int stopBits, int byteSize, uint32_t usbTransferSize,
                 uint32_t latencyMs) override;
  // Total time-out of one Read in ms; 0 makes a read take only what has
  // already arrived.
  bool SetReadTimeout(uint32_t ms) override;
  // On: DTR low, RTS high (how the instrument interface works); off: both low.
  bool SetControlLines(bool on) override;
  bool Read(uint8_t* buf, size_t n, size_t* got) override;
  bool Write(const uint8_t* buf, size_t n, size_t* put) override;
  bool Purge(unsigned mask) override;
  bool ClearErrors(uint32_t* errors, ComStat* stat) override;
  bool SetRxEvent(void* event, bool on) override;
  const PortEntry* OpenedPort() const override;
  void* Handle() const override;
  LinkKind Kind() const override { return LinkKind::Serial; }

  // The device names EnumPorts tries, in order (Linux: the existing
  // /dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM* in numeric order, then the
  // matches of the extra pattern; Windows: COM1..COM255).
  std::vector<std::string> CandidateNames() const;

#if !defined(_WIN32)
  // True when the terminal settings already are raw, at this baud rate, with
  // this byte size and stop-bit code, no parity, no flow control, and reads
  // that never block in the driver: Configure then leaves the port alone.
  static bool TermiosMatches(const termios& t, uint32_t baud, int stopBits, int byteSize);
#endif

 private:
  LinkOptions options_;
  PortEntry entry_;
  uint32_t readTimeoutMs_ = 0;
  uint32_t baud_ = 38400;  // for the bound on a blocked write
#if defined(_WIN32)
  void* handle_ = nullptr;
#else
  int fd_ = -1;
  // Line-error counters at the last ClearErrors (frame, overrun, brk, buf_overrun).
  bool haveCounts_ = false;
  int frame_ = 0, overrun_ = 0, brk_ = 0, bufOverrun_ = 0;
#endif
};

}  // namespace qv
