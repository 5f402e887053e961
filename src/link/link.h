#pragma once
// ILink: the byte-stream link to an instrument or a depth counter, over a
// serial port (CComLink) or an FTDI USB adapter (CUsbLink). It knows nothing
// of any device protocol.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

// One line of a port list and the identity of an opened port (84 bytes in the
// original record: name 66 chars, serial 18 chars, both zero-terminated).
struct PortEntry {
  static constexpr size_t kNameSize = 66;
  static constexpr size_t kSerialSize = 18;
  char name[kNameSize] = {};
  char serial[kSerialSize] = {};

  PortEntry() = default;
  PortEntry(const std::string& n, const std::string& s) {
    SetName(n);
    SetSerial(s);
  }
  // Copies with truncation to the field size less one; always terminated.
  void SetName(const std::string& n);
  void SetSerial(const std::string& s);
  std::string Name() const { return name; }
  std::string Serial() const { return serial; }
  bool Empty() const { return name[0] == 0; }
};

// A port list: the entries before the closing empty entry.
using PortList = std::vector<PortEntry>;

// Line-error bits returned by ClearErrors (the Windows CE_ values; where the
// Windows headers came first their macros of the same values stand in).
#ifndef CE_RXOVER
enum LineError : uint32_t {
  CE_RXOVER = 0x0001,
  CE_OVERRUN = 0x0002,
  CE_FRAME = 0x0008,
  CE_BREAK = 0x0010,
  CE_IOE = 0x0400,
  CE_MODE = 0x8000,
};
#endif

// The port status record that ClearErrors fills.
struct ComStat {
  uint32_t flags = 0;
  uint32_t inQueue = 0;   // bytes waiting in the input queue
  uint32_t outQueue = 0;  // bytes waiting in the output queue
};

enum PurgeMask : unsigned { kPurgeRx = 1, kPurgeTx = 2, kPurgeBoth = 3 };

// Which link a port needs. The numbers are those the settings store.
enum class LinkKind : int { Serial = 0, Usb = 1 };

class ILink {
 public:
  // In slot order.
  virtual ~ILink() = default;
  virtual PortList EnumPorts() = 0;
  virtual bool Open(const PortEntry& entry) = 0;
  virtual void Close() = 0;
  // stopBits is the system code (0 = one stop bit); parity is always none.
  virtual bool Configure(uint32_t baud, int stopBits, int byteSize, uint32_t usbTransferSize,
                         uint32_t latencyMs) = 0;
  virtual bool SetReadTimeout(uint32_t ms) = 0;
  virtual bool SetControlLines(bool on) { return true; }
  // Returns when n bytes came, 500 ms passed between two bytes, or the total
  // read time-out expired; got receives the count.
  virtual bool Read(uint8_t* buf, size_t n, size_t* got) = 0;
  virtual bool Write(const uint8_t* buf, size_t n, size_t* put) = 0;
  virtual bool ReadByte(uint8_t* b) {
    size_t got = 0;
    return Read(b, 1, &got) && got == 1;
  }
  virtual bool WriteByte(uint8_t b) {
    size_t put = 0;
    return Write(&b, 1, &put) && put == 1;
  }
  virtual bool Purge(unsigned mask) = 0;
  // Either output may be null.
  virtual bool ClearErrors(uint32_t* errors, ComStat* stat) = 0;
  // Lets a system event be signalled when bytes arrive; the serial link does
  // not support it and returns false.
  virtual bool SetRxEvent(void* event, bool on) = 0;
  // The entry of the open port, or null when closed.
  virtual const PortEntry* OpenedPort() const = 0;
  // The native handle of the open port (null when closed).
  virtual void* Handle() const = 0;
  virtual LinkKind Kind() const = 0;
};

// LinkKind::Usb gives a CUsbLink (which at once tries to load the D2XX
// library), any other kind a CComLink.
std::unique_ptr<ILink> CreateLink(LinkKind kind);

}  // namespace qv
