#pragma once
// Which part of the instrument's memory a data reading asks for: the normal
// memory up to the write pointer, a ring memory from its first instruction's
// start to its end (optionally narrowed to a chosen time interval), or a
// number of KiB when the state and instructions cannot be trusted. Pure
// arithmetic on the decoded records; every address that comes from the
// instrument is checked against its memory size before it is used.
#include <cstddef>
#include <cstdint>
#include <string>

#include "instrument/third_model.h"

namespace qv {

// Errors of the read-data action, shown by number with the caption
// "Невозможно продолжить"; kPlanQuiet ends the action without a message.
enum PlanError : int {
  kPlanOk = -2,
  kPlanQuiet = -1,
  kPlanNoInstructions = 0,  // "Прибор не выполнил инструкций, записывающих данные"
  kPlanNoMemory = 1,        // "Не хватает памяти для чтения данных"
  kPlanNoData = 2,          // "Прибор ещё не записал данных в память"
  kPlanNoLink = 3,          // "Не удалось проинициализироват связь с прибором"
};

// The message of an error number (empty for kPlanQuiet and kPlanOk).
std::string PlanErrorText(int error);

struct DataReadPlan {
  int error = kPlanOk;
  bool ring = false;  // memory mode 2: the caller continues with the ring read
  int64_t start = 0;
  int64_t length = 0;
};

// The instructions, format version and write pointer decide what to read.
DataReadPlan PlanDataRead(const InstrumentId& id, const InstrumentStatus& status);

// A ring memory: from the first instruction's start address to its end
// address, wrapping at the end of memory; whole blocks.
struct RingSpan {
  int error = kPlanOk;
  int64_t start = 0;
  int64_t length = 0;
  int64_t total = 0;      // blockSize x blockCount
  int64_t blockSize = 0;
  int firstTimePage = 0;  // the page whose byte 2 holds the first sample time
  int lastTimePage = 0;   // the page whose byte 252 holds the last sample time
};
RingSpan PlanRingRead(const InstrumentId& id, const InstrumentStatus& status);

// Narrows a ring span to [from, to] inside the recorded [t1, t2] (ms);
// chosen times outside the recorded range count as its ends.
void NarrowRingSpan(RingSpan& span, int64_t t1, int64_t t2, int64_t from, int64_t to);

// The read-all-memory action: n KiB (at least 1), at most the memory size;
// firmware build 0 keeps its first 512 bytes for the instruction area.
DataReadPlan PlanReadAll(const InstrumentId& id, long kib);
// The number typed into the amount dialog: 1 when it is not a number.
long ParseKib(const std::string& text);

// "Чтение памяти прибора - " + KiB + "," + hundredths + "K".
std::string MemoryReadingText(int64_t length);

}  // namespace qv
