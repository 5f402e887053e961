#include "instrument/memory_read_plan.h"

#include <algorithm>
#include <cstdlib>

namespace qv {

std::string PlanErrorText(int error) {
  switch (error) {
    case kPlanNoInstructions: return "Прибор не выполнил инструкций, записывающих данные";
    case kPlanNoMemory: return "Не хватает памяти для чтения данных";
    case kPlanNoData: return "Прибор ещё не записал данных в память";
    case kPlanNoLink: return "Не удалось проинициализироват связь с прибором";
    default: return {};
  }
}

DataReadPlan PlanDataRead(const InstrumentId& id, const InstrumentStatus& status) {
  DataReadPlan plan;
  int current = status.currentInstruction;
  const int counted = std::clamp(status.instructionCount, 0, kMaxInstructions);
  if (current < 0) {
    // Before the first instruction: the finished ones that wrote data count.
    for (int i = 0; i < counted; ++i) {
      const uint8_t flags = status.instructions[static_cast<size_t>(i)].flags;
      if ((flags & 0x80) == 0 && (flags & 0x01) == 0) ++current;
    }
  }
  if (counted == 0 || current < 0) {
    plan.error = kPlanNoInstructions;
    return plan;
  }
  const int64_t dataEnd = static_cast<int64_t>(status.writePage) * 256 + status.writeOffset;
  if (id.version < 3) {
    if (status.writePage < 2 || static_cast<int64_t>(id.memoryKiB) * 1024 < dataEnd) {
      plan.error = kPlanNoData;
      return plan;
    }
    plan.start = 512;
    plan.length = static_cast<int64_t>(status.writePage - 1) * 256;
    return plan;
  }
  const int64_t total = static_cast<int64_t>(id.blockSize) * id.blockCount;
  if (status.writePage < 0 || total < dataEnd || id.blockSize <= 0) {
    plan.error = kPlanNoData;
    return plan;
  }
  if (id.memoryMode == kMemoryRing) {
    plan.ring = true;
    return plan;
  }
  plan.start = 0;
  plan.length = static_cast<int64_t>(status.writePage) * 256 + id.blockSize;
  return plan;
}

RingSpan PlanRingRead(const InstrumentId& id, const InstrumentStatus& status) {
  RingSpan r;
  r.blockSize = id.blockSize;
  r.total = static_cast<int64_t>(id.blockSize) * id.blockCount;
  const InstructionRecord& first = status.instructions[0];
  const int64_t start = first.startAddress;
  const int64_t end = first.endAddress;
  if (r.blockSize < 256 || r.total <= 0 || start < 0 || start >= r.total || end < 0 || end >= r.total) {
    r.error = kPlanNoData;
    return r;
  }
  const int64_t span = start <= end ? end - start : r.total - (start - end);
  r.start = start;
  r.length = std::min(span / r.blockSize * r.blockSize + r.blockSize, r.total);
  const int64_t pagesPerBlock = r.blockSize / 256;
  r.firstTimePage = static_cast<int>(start / r.blockSize * pagesPerBlock);
  r.lastTimePage = static_cast<int>(pagesPerBlock * (end / r.blockSize + 1) - 1);
  return r;
}

void NarrowRingSpan(RingSpan& span, int64_t t1, int64_t t2, int64_t from, int64_t to) {
  const int64_t dt = t2 - t1;
  if (dt <= 0 || span.blockSize <= 0) return;
  from = std::clamp(from, t1, t2);
  to = std::clamp(to, t1, t2);
  if (to < from) std::swap(from, to);
  const int64_t body = span.length - span.blockSize;  // bytes between the first and the last block
  const int64_t originalStart = span.start;
  if (from > t1) {
    int64_t start = originalStart + (from - t1) * body / dt;
    span.start = start / span.blockSize * span.blockSize % span.total;
  }
  if (from > t1 || to < t2) {
    int64_t length = (to - from) * body / dt;
    length = length / span.blockSize * span.blockSize + span.blockSize;
    span.length = std::min(length, span.total);
  }
}

DataReadPlan PlanReadAll(const InstrumentId& id, long kib) {
  DataReadPlan plan;
  const int64_t total = static_cast<int64_t>(id.blockSize) * id.blockCount;
  const int64_t n = std::clamp<int64_t>(kib, 1, int64_t{1} << 24);
  int64_t length = std::min<int64_t>(n * 1024, total);
  if (id.firmwareBuild == 0) {
    plan.start = 512;
    length -= 512;
  }
  if (length <= 0) {
    plan.error = kPlanNoData;
    return plan;
  }
  plan.length = length;
  return plan;
}

long ParseKib(const std::string& text) {
  const char* s = text.c_str();
  char* end = nullptr;
  long n = std::strtol(s, &end, 10);
  while (end && *end == ' ') ++end;
  if (end == s || (end && *end != 0)) return 1;
  return n;
}

std::string MemoryReadingText(int64_t length) {
  return "Чтение памяти прибора - " + std::to_string(length / 1024) + "," +
         std::to_string((length % 1024) * 100 / 1024) + "K";
}

}  // namespace qv
