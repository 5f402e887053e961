/*
 * Runs the channel test, the memory test and the analog supply switch through a CommandExchange
 * and turns the results into Russian text lines. The channel test returns its lines together,
 * while the memory test reports to a MemoryTestView as it goes and can be stopped between ranges.
 * Communication failures come back as result codes, except in the supply switch, which words them
 * itself.
 */
#include "instrument/debug_tests.h"

#include "common/binary.h"
#include "common/text.h"
#include "instrument/model_ids.h"
#include "instrument/protocol_constants.h"

namespace qv {

// The order matches the sixteen words read by RunChannelTest, so an entry's position is its
// channel number.
const std::vector<std::string>& DebugChannelNames() {
  static const std::vector<std::string> names = {
      "манометр", "терм-р",     "СТИ",    "РИСТ",   "Влагомер", "резерв, ЛМмин", "резерв, ЛМмах", "напр.пит.",
      "Темп. ман.", "резерв", "резерв", "резерв", "резерв",   "ЛМ",            "ГК",            "Расх-р"};
  return names;
}

// index must be 0 to 15, as the name lookup is not range-checked. Index 0 with value 255 gives "№0
// 00FFH (манометр)" in hexadecimal.
std::string DebugChannelLine(int index, uint16_t value, bool decimal) {
  const std::string v = decimal ? std::to_string(value) : Format("%04X", value) + "H";
  return "№" + std::to_string(index) + " " + v + " (" + DebugChannelNames()[static_cast<size_t>(index)] + ")";
}

std::string LinkErrorText(int code) { return "Ошибка связи с прибором: " + std::to_string(code); }

ChannelTestResult RunChannelTest(CommandExchange& ex, bool decimal) {
  ChannelTestResult r;
  uint8_t block[kStateBlockSize] = {};
  r.code = ex.ReadBlock(kCmdReadState, block, sizeof block);
  if (r.code != kResultOk) return r;
  // The measured values are 16-bit words at bytes 24 to 55 of the state block; channel 15 is at
  // byte 54.
  for (int i = 0; i < 16; ++i) r.lines.push_back(DebugChannelLine(i, GetU16(block + 24 + 2 * i), decimal));
  return r;
}

std::vector<int> MemoryTestStarts(int from, int to) {
  std::vector<int> starts;
  // The wider counter keeps the step of 16 from overflowing near the int limit. From 0 to 40 the
  // starts are 0, 16 and 32, so the last range reaches page 47, beyond `to`.
  for (long long p = from; p < to; p += 16) starts.push_back(static_cast<int>(p));
  return starts;
}

std::vector<std::string> MemoryTestFailures(int page, uint32_t bits) {
  std::vector<std::string> lines;
  for (int i = 0; i < 16; ++i) {
    // Either of two bits marks a page, and a page with both is listed once. For page 32 and bits
    // 0x00080000, bit 19 is set, so i is 3 and page 35 (0023) is listed.
    if (!(bits & (1u << i)) && !(bits & (1u << (16 + i)))) continue;
    lines.push_back("   на стр. " + std::to_string(page + i) + " (" + Format("%04X", (page + i) & 0xFFFF) + ")");
  }
  return lines;
}

int RunMemoryTest(CommandExchange& ex, int from, int to, MemoryTestView& view, Pacer& pacer) {
  view.ClearLines();
  int code = ex.WakeUp();
  if (code == kResultOk) code = ex.StartStop(false);
  if (code != kResultOk) return code;
  for (int p : MemoryTestStarts(from, to)) {
    view.AddLine("с " + std::to_string(p) + " по " + std::to_string(p + 15));
    pacer.Pump();
    // Asked after the pump and before TestPages, so a stop spares this range from being erased.
    // Its line stays without a result, and the code is the same as for a completed run.
    if (view.Stopped()) return kResultOk;
    uint8_t result[4] = {};
    code = ex.TestPages(p, result);
    if (code != kResultOk) return code;
    const uint32_t bits = GetU32(result);
    if (bits == 0) {
      view.ExtendLine(" - OK");
      continue;
    }
    view.ExtendLine(" - Сбой:");
    for (const std::string& line : MemoryTestFailures(p, bits)) view.AddLine(line);
  }
  return kResultOk;
}

std::string SwitchAnalogSupply(CommandExchange& ex, bool on, bool* ok) {
  int code = ex.WakeUp();
  // Reading the characteristics ends the permanent supply; their answer is
  // dropped by the next line drain.
  const uint8_t command = on ? kCmdAnalogPowerOn : kCmdReadChars;
  if (code == kResultOk) code = ex.Exchange(command, command, kCommandWaitMs, false);
  if (ok) *ok = code == kResultOk;
  if (code != kResultOk) return LinkErrorText(code);
  // Both words share the ending "ключение": "включение" for on, "выключение" for off.
  return std::string("Команда на ") + (on ? "в" : "вы") + "ключение подана";
}

}  // namespace qv
