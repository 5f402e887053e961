// Instrument records of all three models from arbitrary bytes: the decoders,
// the instruction texts and the panels must stay inside their buffers and
// finish, whatever slot counts, record sizes and block sizes the bytes give.
#include <cstddef>
#include <cstdint>
#include <span>

#include "instrument/third_model.h"
#include "instrument/first_model.h"
#include "instrument/instructions.h"
#include "instrument/panel_texts.h"
#include "instrument/second_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qv;
  // The first bytes are the characteristics, the rest the status; either may be short.
  const size_t charSize = size < 272 ? size : 272;
  const std::span<const uint8_t> chars(data, charSize);
  const std::span<const uint8_t> status(data + charSize, size - charSize);

  const InstrumentId id = DecodeCharacteristics(chars);
  const InstrumentStatus st = DecodeStatus(status, id);
  volatile int64_t sink = MemorySizeBytes(id) + DataEnd(st);
  sink = sink + static_cast<int64_t>(MemoryFillPercent(id, st));
  for (int i = 0; i <= st.instructionCount && i < kMaxInstructions; ++i) {
    const InstructionText t = TInstrTxt(st.instructions[i]);
    sink = sink + static_cast<int64_t>(t.mode.size() + t.channels.size());
    uint8_t raw[32];
    sink = sink + static_cast<int64_t>(EncodeInstruction(st.instructions[i], raw, id));
  }
  (void)EncodeTime(st.instrumentTime, id);
  (void)ShowThirdModel(chars, status, nullptr);

  const SecondModelId id2 = DecodeSecondModelId(chars);
  SecondModelStatus st2 = DecodeSecondModelStatus(status);
  LimitCurrentAddress(st2, id2);
  for (const auto& ins : st2.instructions) sink = sink + static_cast<int64_t>(TInstrTxt(ins).mode.size());
  (void)ShowSecondModel(chars, status, nullptr, true);

  (void)DecodeFirstModelId(chars);
  (void)DecodeFirstModelStatus(status, chars, 0x2000000000000LL);
  (void)ShowFirstModel(chars, status, nullptr, 0);
  (void)PanelTexts(ShowThirdModel(status, chars, nullptr));
  return 0;
}
