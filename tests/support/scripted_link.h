#pragma once
// An in-memory link for protocol tests in virtual time. The host side is a
// full ILink; what the "instrument" answers comes from a ScriptedDevice that
// sees every byte written. A read that finds too few bytes waits out its
// time-out on the VirtualPacer (the total time-out when nothing came, the
// 500 ms inter-byte gap otherwise), so silence costs virtual time only.
//
// ScriptedInstrument is such a device: it answers the instrument's commands
// from its records and memory image and applies a script of faults.
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "link/link.h"
#include "support/scripted_services.h"

namespace qv::test {

class ScriptedLink;


class ScriptedDevice {
 public:
  virtual ~ScriptedDevice() = default;
  // One byte written by the host; answers go through link.Answer().
  virtual void OnByte(uint8_t b, ScriptedLink& link) = 0;
};

class ScriptedLink : public ILink {
 public:
  ScriptedLink(ScriptedDevice* device, VirtualPacer* pacer, LinkKind kind = LinkKind::Serial)
      : device_(device), pacer_(pacer), kind_(kind) {}

  // What the script can make fail.
  bool openResult = true;
  bool configureResult = true;
  bool timeoutResult = true;
  bool controlLinesResult = true;
  bool clearErrorsResult = true;
  // After this many more successful reads every Read fails (a pulled cable);
  // negative: never.
  int readsBeforeFailure = -1;

  // Device side: bytes the host can read now.
  void Answer(const std::vector<uint8_t>& bytes);
  void Answer(uint8_t b) { Answer(std::vector<uint8_t>{b}); }
  // An error word that ClearErrors reports after skipping `skip` fetches.
  void ArmError(uint32_t bits, int skip = 0);

  // Host side.
  PortList EnumPorts() override { return {}; }
  bool Open(const PortEntry& entry) override;
  void Close() override;
  bool Configure(uint32_t baud, int stopBits, int byteSize, uint32_t usbTransferSize,
                 uint32_t latencyMs) override;
  bool SetReadTimeout(uint32_t ms) override;
  bool SetControlLines(bool on) override;
  bool Read(uint8_t* buf, size_t n, size_t* got) override;
  bool Write(const uint8_t* buf, size_t n, size_t* put) override;
  bool Purge(unsigned mask) override;
  bool ClearErrors(uint32_t* errors, ComStat* stat) override;
  bool SetRxEvent(void* event, bool on) override { return false; }
  const PortEntry* OpenedPort() const override { return open_ ? &entry_ : nullptr; }
  void* Handle() const override { return open_ ? const_cast<ScriptedLink*>(this) : nullptr; }
  LinkKind Kind() const override { return kind_; }

  // What happened.
  bool isOpen() const { return open_; }
  uint32_t baud() const { return baud_; }
  uint32_t readTimeout() const { return readTimeoutMs_; }
  int purges() const { return purges_; }
  int clearErrorCalls() const { return clearErrorCalls_; }
  std::vector<std::string> calls() const;

 private:
  mutable std::mutex mu_;
  ScriptedDevice* device_;
  VirtualPacer* pacer_;
  LinkKind kind_;
  bool open_ = false;
  PortEntry entry_;
  uint32_t baud_ = 0;
  uint32_t readTimeoutMs_ = 0;
  std::deque<uint8_t> rx_;
  uint32_t armedError_ = 0;
  int armedSkip_ = 0;
  int purges_ = 0;
  int clearErrorCalls_ = 0;
  std::vector<std::string> calls_;
};

// Faults a ScriptedInstrument applies to one command.
enum class Fault {
  Silent,           // no echo, no answer
  WrongEcho,        // echo replaced by param
  StaleBytes,       // param garbage bytes (0x00) in front of the echo
  WrongChecksum,    // data answer with its checksum + 1
  ShortAnswer,      // only param data bytes, no checksum
  LineError,        // error word param, nothing sent
  LineErrorInData,  // echo sent; error word param shows at the second fetch after it
  WrongAck,         // acknowledge of a write + 1
  Disconnect,       // echo sent, then every later read fails
};

struct FaultRule {
  uint8_t command;
  int occurrence = 0;  // 1-based count of this command; 0: every time
  Fault fault = Fault::Silent;
  int param = 0;
  int page = -1;       // 0xE0 / 0xEC only: the page it applies to; -1 any
  int times = 1;       // how many times the rule fires (0: unlimited)
  int fired = 0;       // how many times it fired so far
};

class ScriptedInstrument : public ScriptedDevice {
 public:
  ScriptedInstrument();

  std::vector<uint8_t> basic = std::vector<uint8_t>(16, 0);
  std::vector<uint8_t> extended = std::vector<uint8_t>(256, 0);
  std::vector<uint8_t> stateBlock = std::vector<uint8_t>(64, 0);
  std::vector<uint8_t> instructions = std::vector<uint8_t>(256, 0xFF);
  std::vector<uint8_t> memory;
  std::vector<uint8_t> guardCode;   // what 0x3D must be followed by
  std::vector<FaultRule> faults;
  // Called for every command byte with the page selected at that moment.
  std::function<void(uint8_t command, int page)> onCommand;

  // An instrument number and format version in the first characteristics word.
  void SetIdentity(unsigned number, unsigned version);
  // Changes the records under the instrument's lock, while a reader thread
  // may be talking to it.
  void Locked(const std::function<void(ScriptedInstrument&)>& change) {
    std::lock_guard<std::mutex> lock(mu_);
    change(*this);
  }

  void OnByte(uint8_t b, ScriptedLink& link) override;

  // Commands received (not their data bytes), in order.
  std::vector<uint8_t> commands() const;
  // Pages read by 0xE0, in order.
  std::vector<int> pagesRead() const;
  int count(uint8_t command) const;
  int selectedPage() const { return page_; }
  bool measuring() const { return measuring_; }
  bool poweredOff() const { return poweredOff_; }
  std::vector<uint8_t> lastWrite() const { return lastWrite_; }

 private:
  const FaultRule* Match(uint8_t command);
  void Finish(uint8_t command, ScriptedLink& link);
  void SendAnswer(ScriptedLink& link, const uint8_t* data, size_t n, const FaultRule* f);

  mutable std::mutex mu_;
  std::vector<uint8_t> commands_;
  std::vector<int> pagesRead_;
  std::vector<int> counts_ = std::vector<int>(256, 0);
  int page_ = 0;
  bool measuring_ = false;
  bool poweredOff_ = false;
  uint8_t pending_ = 0;   // command collecting its data bytes
  size_t needed_ = 0;
  std::vector<uint8_t> collected_;
  std::vector<uint8_t> lastWrite_;
  const FaultRule* pendingFault_ = nullptr;
};

}  // namespace qv::test
