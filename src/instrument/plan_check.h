#pragma once
// The plan check of an instruction list: before a list goes into an
// instrument, how much memory each instruction will fill (pages, packed as the
// instrument packs its records), when the memory fills, how long the list
// runs, and the warnings a crew must see before the run: memory full before
// the list's end, a ring-memory instrument given instructions that should
// end, a measurement that records no channel, thresholds that cannot be
// converted for want of the calibration.
#include <cstdint>
#include <string>
#include <vector>

#include "instrument/third_model.h"

namespace qv {

struct PlanItem {
  enum End { Time, Threshold, MemoryFull, Ring };
  bool waiting = false;
  End end = Time;
  int64_t durationS = -1;    // planned duration; -1 not known beforehand (threshold, memory full, ring)
  int64_t startS = -1;       // after the start of measurements; -1 not known (after a threshold)
  int64_t pages = 0;         // predicted memory use (a threshold measurement: its first hour)
  double pagesPerHour = 0;   // measuring instructions
  bool fillsMemory = false;  // the memory fills during this instruction
};

struct PlanCheck {
  int pageSize = 256;
  int64_t memoryPages = 0;  // pages the recordings may use
  std::vector<PlanItem> items;
  int64_t totalPages = 0;   // predicted, at most memoryPages
  int64_t plannedS = 0;     // sum of the known durations
  bool plannedKnown = true; // every instruction has a planned end in time
  int64_t fillS = -1;       // when the memory fills, after the start; -1 not within the plan (or not known)
  std::vector<std::string> problems;

  // The check as text lines: memory, one line per instruction, the totals
  // and the warnings.
  std::vector<std::string> Lines() const;
};

struct PlanOptions {
  // Per instruction: the entries asked for an endless ring measurement. Empty:
  // taken from the records (flags 0).
  std::vector<bool> askedRing;
  // A calibration table is loaded, so thresholds go into the instrument as
  // sensor codes.
  bool calibrated = true;
};

PlanCheck CheckPlan(const std::vector<InstructionRecord>& list, const InstrumentId& id,
                    const PlanOptions& options = {});

// Pages of one measuring instruction run for durationUs (-1: until
// pagesLeft are used) from the start of an instruction; fillUs gets the time
// the memory ran out (-1 when it did not). For tests and the benchmarks.
int64_t PredictPages(const InstructionRecord& rec, const InstrumentId& id, int64_t durationUs, int64_t pagesLeft,
                     int64_t* fillUs);

// "2 сут. 3 ч. 05 мин.": days ahead of the long duration text.
std::string PlanDurationText(int64_t seconds);

}  // namespace qv
