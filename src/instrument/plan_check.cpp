/*
 * Predicts how much memory and time an instruction list will take and words the result as report
 * lines. CheckPlan walks the list once, carrying the clock and the pages used so far, and calls
 * PredictPages for the measuring instructions it expects to run. PredictPages plays the recording
 * through record by record, because page stamps and pauses make a plain division of sizes inexact.
 * After an instruction that ends at a threshold the clock is unknown; after one that does not end,
 * the rest are only listed as not run. PlanCheck::Lines formats what CheckPlan gathered.
 */
#include "instrument/plan_check.h"

#include <algorithm>
#include <limits>
#include <numeric>

#include "common/text.h"
#include "instrument/instructions.h"
#include "instrument/record_layout.h"

namespace qv {

namespace {

// The simulation counts in microseconds; plan fields whose names end in S hold seconds.
constexpr int64_t kSecondUs = 1000000;
constexpr int64_t kHourUs = 3600 * kSecondUs;
// Page numbers are 16 bits of 256 bytes: the instrument stops there whatever its memory.
constexpr int64_t kLastPageNumber = 0xFFFE;

int PageSizeOf(const InstrumentId& id) {
  if (id.version < 3) return 256;
  // Any other block size, zero included, counts as 256, so CheckPlan can divide by the result.
  return (id.blockSize == 256 || id.blockSize == 512 || id.blockSize == 1024) ? id.blockSize : 256;
}

int64_t DataBase(const InstrumentId& id) { return id.version < 3 ? 512 : 0; }

bool Threshold(uint8_t flags) { return flags & (instr::kTemperatureThreshold | instr::kPressureThreshold); }

// Seconds a timed instruction runs: value intervals of the manometer (a
// fractional interval counts whole seconds), or value × period of a wait.
int64_t TimedSeconds(const InstructionRecord& r) {
  // A high byte of 0xFF marks a fractional interval, but not in a wait, where period is a plain
  // multiplier. A measurement with value 600 runs 6000 s at period 10 and 600 s at period 0xFF05.
  const bool fraction = (r.period & 0xFF00) == 0xFF00 && !(r.flags & instr::kWaiting);
  // The value is read as unsigned, so 40000 does not turn negative, and the product is 64-bit
  // because two 16-bit factors can exceed an int.
  return static_cast<int64_t>(static_cast<uint16_t>(r.value)) * (fraction ? 1 : r.period);
}

std::string List(const std::vector<int>& numbers) {
  std::string s;
  for (int n : numbers) s += (s.empty() ? "№" : ", №") + std::to_string(n);
  return s;
}

std::string Percent(double p) {
  std::string s = Format("%.1f", p);
  std::replace(s.begin(), s.end(), '.', ',');
  return s;
}

}  // namespace

std::string PlanDurationText(int64_t seconds) {
  if (seconds < 86400) return DurationText(seconds, true);
  // Whole days stand alone: 172800 s gives "2 сут.", while 93600 s gives "1 сут." followed by the
  // text for the remaining 7200 s.
  const int64_t days = seconds / 86400, rest = seconds % 86400;
  std::string s = std::to_string(days) + " сут.";
  if (rest != 0) s += " " + DurationText(rest, true);
  return s;
}

// Returns the pages opened, at most pagesLeft. A negative durationUs means running until the
// memory is full. *fillUs receives the time from the instruction's start at which a record found
// no page left, or -1 when the instruction ended first; fillUs may be null.
int64_t PredictPages(const InstructionRecord& r, const InstrumentId& id, int64_t durationUs, int64_t pagesLeft,
                     int64_t* fillUs) {
  if (fillUs) *fillUs = -1;
  if (pagesLeft <= 0) {
    if (fillUs) *fillUs = 0;
    return 0;
  }
  const int pageSize = PageSizeOf(id);
  // Version 0 is treated as build 0 whatever build the characteristics name, so its pages carry no
  // stamps.
  const int build = id.version == 0 ? 0 : id.firmwareBuild;
  const bool packed = build == 3 && (r.period & 0x8000);
  const RecordLayout layout = MakeRecordLayout(r.channelSet, r.period, r.params.data(), r.param13, packed, id.version);

  // Records come on a tick that every channel's interval is a multiple of.
  int64_t tick = 0;
  // The gcd starts from 0, which leaves the first interval as it is. Intervals of 10 s and 4 s
  // give a tick of 2 s.
  for (int s = 0; s < rec::kSlotCount; ++s)
    if (layout.on[s] && layout.periodUs[s] > 0) tick = std::gcd(tick, layout.periodUs[s]);
  if (tick <= 0) tick = kSecondUs;
  // Ticks between two samples of a slot, 5 and 2 in that example; 0 means the slot is off. A slot
  // that is on gets at least 1, so it is not mistaken for one that is off.
  std::array<int64_t, rec::kSlotCount> ratio{};
  for (int s = 0; s < rec::kSlotCount; ++s)
    ratio[s] = layout.on[s] ? std::max<int64_t>(layout.periodUs[s] / tick, 1) : 0;
  struct Bit {
    int slot;
    uint8_t flag;
  };
  constexpr Bit kFlags[] = {{rec::kManometer, 0x01}, {rec::kFastThermometer, 0x02}, {rec::kSTI, 0x04},
                            {rec::kResistivity, 0x08}, {rec::kMoisture, 0x10},     {rec::kSupplyVoltage, 0x80}};
  // These channels have no bit in the flag byte, so a record is due on each tick even when the
  // byte is zero.
  const bool everyTick = layout.collar || layout.gk || layout.flow || (layout.noise && layout.noiseEveryRecord);

  // A page: 2 bytes of length, the records, a closing stamp of 4; the first
  // page of an instruction (every page with firmware build 4) opens with a
  // stamp of 4 (none at all with build 0).
  const int capacity = pageSize - 6;
  int64_t segmentUs = 0, k = 0, pages = 0;
  bool open = false;
  int used = 0, longest = 0;
  for (;;) {
    // Time is the start of the current segment plus k ticks. A pause starts a new segment, so k
    // alone does not tell the time.
    const int64_t t = segmentUs + k * tick;
    if (durationUs >= 0 && t >= durationUs) break;
    uint8_t f = 0;
    for (const Bit& b : kFlags)
      if (ratio[b.slot] && k % ratio[b.slot] == 0) f |= b.flag;
    if (f == 0 && !everyTick) {
      // Straight to the next tick that carries a sample.
      int64_t next = std::numeric_limits<int64_t>::max();
      // Each slot offers its next multiple and the nearest wins: at k = 1 with ratios 5 and 2 the
      // choice is between 5 and 2, so k becomes 2.
      for (const Bit& b : kFlags)
        if (ratio[b.slot]) next = std::min(next, (k / ratio[b.slot] + 1) * ratio[b.slot]);
      k = next;
      continue;
    }
    const int len = layout.length[f];
    // Records are not split between pages. With 256-byte pages the capacity is 250, so a record of
    // 20 bytes after 236 used ones closes the page. If the longest so far was 12, the limit below
    // is 238 and this counts as a pause.
    if (open && used + len > capacity) {
      open = false;
      // A page closed with room for more than its longest record reads as a
      // pause: the instrument starts its channels together at the next second.
      if (used < pageSize - (longest + 1) - 5) {
        // Rounds up to a whole second: 2.3 s becomes 3 s. Setting k to 0 makes all channels due
        // together, so the flags and the length must be worked out again before a page opens.
        segmentUs = (t + kSecondUs - 1) / kSecondUs * kSecondUs;
        k = 0;
        continue;
      }
    }
    if (!open) {
      // The check comes when a record needs a new page, so a list that exactly fills the last page
      // does not count as filling the memory.
      if (pages >= pagesLeft) {
        if (fillUs) *fillUs = t;
        break;
      }
      open = true;
      ++pages;
      used = (build != 0 && (pages == 1 || build == 4)) ? 4 : 0;
      longest = 0;
    }
    used += len;
    longest = std::max(longest, len);
    ++k;
  }
  // An instruction that recorded nothing still leaves its page unused.
  return std::max<int64_t>(pages, 1);
}

PlanCheck CheckPlan(const std::vector<InstructionRecord>& list, const InstrumentId& id, const PlanOptions& options) {
  PlanCheck c;
  c.pageSize = PageSizeOf(id);
  const int64_t base = DataBase(id);
  const int64_t bytes = std::max<int64_t>(MemorySizeBytes(id) - base, 0);
  // The second bound is in 256-byte units even for larger pages: with 512-byte pages and no base
  // it is 65535 * 256 / 512 = 32767 pages.
  c.memoryPages = std::min<int64_t>(bytes / c.pageSize, ((kLastPageNumber + 1) * 256 - base) / c.pageSize);
  const bool ring = id.memoryMode == kMemoryRing;

  int64_t t = 0;  // µs after the start; -1 once it is not known
  std::vector<int> fillBeforeEnd, notRing, noChannel, thresholds, neverRun;
  bool endless = false;  // an earlier instruction never ends
  for (size_t i = 0; i < list.size(); ++i) {
    // Programming marks every instruction not finished; only a ring memory
    // writes an endless one (flags 0).
    InstructionRecord r = list[i];
    if (!ring) r.flags |= instr::kNotFinished;
    const int number = static_cast<int>(i) + 1;
    PlanItem item;
    item.waiting = !ring && (r.flags & instr::kWaiting);
    item.startS = t >= 0 ? t / kSecondUs : -1;
    if (ring) {
      item.end = PlanItem::Ring;
      // A list without matching askedRing entries falls back on the flags, where 0 means endless.
      const bool asked = i < options.askedRing.size() ? options.askedRing[i] : r.flags == 0;
      if (!asked) notRing.push_back(number);
    } else if (r.flags & instr::kUntilFull) {
      item.end = PlanItem::MemoryFull;
    } else if (Threshold(r.flags)) {
      item.end = PlanItem::Threshold;
    }
    if (endless) {
      // The item is still added, because Lines numbers instructions by their place in items.
      neverRun.push_back(number);
      item.startS = -1;
      c.items.push_back(item);
      continue;
    }
    if (Threshold(r.flags) && !ring && !options.calibrated) thresholds.push_back(number);
    if (!item.waiting && r.channelSet == 0) noChannel.push_back(number);

    // Pages of threshold measurements are not in totalPages, so later instructions are planned as
    // if those took none.
    const int64_t left = c.memoryPages - c.totalPages;
    int64_t fill = -1;
    if (item.waiting) {
      if (item.end == PlanItem::Time) item.durationS = TimedSeconds(r);
    } else if (item.end == PlanItem::Time) {
      item.durationS = TimedSeconds(r);
      item.pages = PredictPages(r, id, item.durationS * kSecondUs, left, &fill);
    } else if (item.end == PlanItem::Threshold) {
      item.pages = PredictPages(r, id, kHourUs, left, &fill);
      item.pagesPerHour = static_cast<double>(item.pages);
      // If the memory fills within the simulated hour, the rate is scaled up: 40 pages in 20
      // minutes make 120 pages an hour.
      if (fill >= 0) item.pagesPerHour = item.pages * static_cast<double>(kHourUs) / std::max<int64_t>(fill, 1);
      fill = -1;  // how long it runs is not known: its hour is a rate, not a fill
    } else {
      item.pages = PredictPages(r, id, -1, left, &fill);
    }
    if (!item.waiting && item.end != PlanItem::Threshold) {
      c.totalPages += item.pages;
      if (item.durationS > 0) item.pagesPerHour = item.pages * 3600.0 / item.durationS;
    }
    if (fill >= 0) {
      item.fillsMemory = true;
      // Only the first fill is kept, and only while the clock is known; otherwise fillS stays
      // unset.
      if (t >= 0 && c.fillS < 0) c.fillS = (t + fill) / kSecondUs;
      if (item.end == PlanItem::MemoryFull || item.end == PlanItem::Ring) {
        // Filling the memory is the normal end of these instructions and gives their duration. For
        // a timed one it means the list is cut short.
        item.durationS = fill / kSecondUs;
        if (item.pagesPerHour == 0 && fill > 0) item.pagesPerHour = item.pages * static_cast<double>(kHourUs) / fill;
      } else {
        fillBeforeEnd.push_back(number);
      }
    }
    if (item.end == PlanItem::MemoryFull || item.end == PlanItem::Ring) endless = true;
    if (item.durationS >= 0 && item.end == PlanItem::Time) c.plannedS += item.durationS;
    if (item.end != PlanItem::Time) c.plannedKnown = false;
    // A threshold can come at any moment, so the start times of all later instructions become
    // unknown.
    if (t >= 0) t = item.end == PlanItem::Time ? t + item.durationS * kSecondUs : -1;
    c.items.push_back(item);
  }
  c.totalPages = std::min(c.totalPages, c.memoryPages);

  // Timed measurements after the fill find no pages and join this vector as well, so only the
  // first, during which the memory ran out, is named.
  if (!fillBeforeEnd.empty()) {
    std::string when = c.fillS >= 0 ? " через " + PlanDurationText(c.fillS) + " после запуска" : "";
    c.problems.push_back("Память прибора заполнится" + when + ", во время инструкции " + List({fillBeforeEnd[0]}) +
                         ", раньше окончания списка инструкций");
  }
  if (!notRing.empty())
    c.problems.push_back("Прибор с памятью по кольцу измеряет непрерывно: инструкции " + List(notRing) +
                         " будут выполняться непрерывно по кольцу, а не так, как заданы");
  if (!neverRun.empty())
    c.problems.push_back("Инструкции " + List(neverRun) + " не будут выполнены: предыдущая инструкция не кончается");
  if (!noChannel.empty())
    c.problems.push_back("Инструкции " + List(noChannel) + " не регистрируют ни одного канала");
  if (!thresholds.empty())
    c.problems.push_back("Градуировка прибора не загружена: пороги инструкций " + List(thresholds) +
                         " будут записаны без пересчёта в коды датчика");
  return c;
}

std::vector<std::string> PlanCheck::Lines() const {
  std::vector<std::string> lines;
  lines.push_back("Память прибора: " + std::to_string(memoryPages) + " стр. по " + std::to_string(pageSize) +
                  " байт");
  bool anyThreshold = false;
  for (size_t i = 0; i < items.size(); ++i) {
    const PlanItem& it = items[i];
    std::string s = "№" + std::to_string(i + 1) + ": ";
    if (it.waiting) {
      s += it.end == PlanItem::Time ? "ожидание " + PlanDurationText(it.durationS) : "ожидание порога";
    } else if (it.end == PlanItem::Threshold) {
      anyThreshold = true;
      s += "измерение до порога, " + Format("%.0f", it.pagesPerHour) + " стр. в час";
    } else {
      if (it.end == PlanItem::Time) s += "измерение " + PlanDurationText(it.durationS);
      if (it.end == PlanItem::MemoryFull) s += "до заполнения памяти";
      if (it.end == PlanItem::Ring) s += "непрерывно по кольцу";
      s += ", " + std::to_string(it.pages) + " стр.";
      // Added only when the fill time was found; a timed measurement already shows its duration.
      if (it.end != PlanItem::Time && it.durationS >= 0) s += " за " + PlanDurationText(it.durationS);
    }
    lines.push_back(s);
  }
  // A memory of zero pages shows 0 % instead of dividing by zero.
  std::string total = "Всего: " + std::to_string(totalPages) + " стр. из " + std::to_string(memoryPages) + " (" +
                      Percent(memoryPages > 0 ? totalPages * 100.0 / memoryPages : 0) + " %)";
  if (anyThreshold) total += " без измерений до порога";
  lines.push_back(total);
  // Once an instruction ends other than by time, plannedS holds just the timed ones, so the total
  // is worded as a minimum.
  if (plannedKnown)
    lines.push_back("Продолжительность списка: " + PlanDurationText(plannedS));
  else
    lines.push_back("Продолжительность списка: не менее " + PlanDurationText(plannedS));
  // That the memory suffices is said only when every instruction ends by time; with a threshold in
  // the list neither line may appear.
  if (fillS >= 0)
    lines.push_back("Память заполнится через " + PlanDurationText(fillS) + " после запуска");
  else if (plannedKnown)
    lines.push_back("Памяти хватит на весь список");
  for (const std::string& p : problems) lines.push_back("Внимание: " + p);
  return lines;
}

}  // namespace qv
