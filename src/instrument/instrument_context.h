#pragma once
// The context that every instrument exchange shares: the open link, whether
// it reached an identified instrument, the instrument mutex that the memory
// reader holds while it uses the link, and the cancel flag that a long
// operation watches. One per workstation process.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "link/link.h"

namespace qv {

// Result codes of the command exchange; shown to the user in decimal.
enum ExchangeResult : int {
  kResultOk = 0,
  kResultNoAnswer = 1,      // no expected answer byte after both attempts
  kResultNoLink = 2,        // no link initialised
  kResultBadChecksum = 4,   // wrong checksum or acknowledge on both attempts
  kResultLineError = 5,     // input/output, framing or break bit on the first attempt
  kResultShortWrite = 6,    // not all bytes of a write went out (second attempt)
  kResultShortRead = 7,     // fewer bytes came than expected (second attempt)
  kResultCancelled = 9,     // the cancel flag was set while looking for the answer
  kResultWakeUpFailed = 0x100,  // added to the code of a failed wake-up (257: no answer)
  kResultNoInstrument = 10000,  // the identification says that no instrument is present
};

// The 8-bit sum of all bytes, modulo 256.
uint8_t Checksum8(const uint8_t* data, size_t n);

// A flag that a long operation watches; the abort action writes true into it.
using CancelFlag = std::atomic<bool>;

struct InstrumentContext {
  // The open link; null when no link is initialised. Shared so that a reader
  // that is still winding down keeps its link alive when the window closes it.
  std::shared_ptr<ILink> link;
  // The last link initialisation read valid characteristics.
  std::atomic<bool> identified{false};
  // Exists exactly while an identified link exists; the memory reader holds
  // it while it uses the link.
  std::shared_ptr<std::timed_mutex> mutex;
  // The flag of the operation that runs now, or null.
  std::atomic<CancelFlag*> cancel{nullptr};
  // The "Ошибка ClearCommError" box was shown for the current link: a port
  // that has gone (a pulled cable) fails every error fetch, and the user is
  // told once, not once per fetch. Cleared when a link is made or closed.
  std::atomic<bool> errorFetchReported{false};

  bool Cancelled() const {
    CancelFlag* f = cancel.load();
    return f != nullptr && f->load();
  }
  // The abort action: writes 1 through the cancel reference, if any.
  // Returns whether there was a flag to set.
  bool RequestCancel() {
    CancelFlag* f = cancel.load();
    if (f == nullptr) return false;
    f->store(true);
    return true;
  }
};

}  // namespace qv
