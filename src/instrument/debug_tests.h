#pragma once
// The two tests of the debugging dialog ("Отладка прибора") and its analog
// supply switch, as core steps: the dialog only shows what they report.
//
// The channel test reads the state block (0xDA) and lists the sixteen values
// the instrument measured last. The memory test stops the measurements and
// has the instrument test its pages sixteen at a time (0x9D, which erases
// them), listing every page that failed. The supply switch sends 0x80 to keep
// the analog supply on, and 0xD6 (whose answer is left to the next line
// drain) to end that.
#include <cstdint>
#include <string>
#include <vector>

#include "common/services.h"
#include "instrument/command_exchange.h"

namespace qv {

// Names of the sixteen last measured values, by index.
const std::vector<std::string>& DebugChannelNames();

// "№i value (name)": the value in decimal, or as four hexadecimal digits and "H".
std::string DebugChannelLine(int index, uint16_t value, bool decimal);

// "Ошибка связи с прибором: " + code.
std::string LinkErrorText(int code);

struct ChannelTestResult {
  int code = kResultOk;
  std::vector<std::string> lines;  // on success: sixteen
};
ChannelTestResult RunChannelTest(CommandExchange& ex, bool decimal);

// The memory test's ranges: the first page of each, from `from` while below `to`.
std::vector<int> MemoryTestStarts(int from, int to);
// The lines under a range's line for a result word (bit i or 16 + i: page + i failed).
std::vector<std::string> MemoryTestFailures(int page, uint32_t bits);

// What the memory test shows and asks as it goes.
class MemoryTestView {
 public:
  virtual ~MemoryTestView() = default;
  virtual void ClearLines() = 0;
  virtual void AddLine(const std::string& line) = 0;
  // Appends to the last line added.
  virtual void ExtendLine(const std::string& text) = 0;
  // The test was stopped (the button no longer reads "Stop", or the dialog closed).
  virtual bool Stopped() = 0;
};

// Steps 3 to 5 of the memory test; returns 0, or the code of the command that
// failed (the caller shows it). A stop between ranges ends it with 0.
int RunMemoryTest(CommandExchange& ex, int from, int to, MemoryTestView& view, Pacer& pacer);

// The analog supply switch: the result label's text, and whether it worked.
std::string SwitchAnalogSupply(CommandExchange& ex, bool on, bool* ok);

}  // namespace qv
