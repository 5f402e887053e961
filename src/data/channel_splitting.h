#pragma once
// Splitting of an instrument's memory image into the ten raw channel slots.
//
// The memory of an instrument is one byte stream in which the samples of all
// sensors are interleaved in recording order. Each model has its own layout and
// its own splitting. The splitting never fails: it stops at the image end, at
// the end of the instruction list and at an instruction whose data start beyond
// the image, and it skips pages it cannot make sense of.
//
// Fragment buffers are owned by the fragments; nothing points into the image
// after the splitting has returned.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "common/services.h"
#include "data/raw_channels.h"

namespace qv {

struct PropChan;
class CXQVLparams;

struct SplitOptions {
  bool noTime = false;  // `NoTime`: ignore the instrument's time stamps (third model)
  float clockK = 1.0f;  // `ClockK`: clock correction of the second model's periods
  // The 32 channel parameter records, from which each slot takes its short
  // name and unit; none: the slots keep empty labels.
  const PropChan* propChan = nullptr;

  // The switches and records of the settings object.
  static SplitOptions FromSettings(const CXQVLparams& params);
};

// Progress text of the status bar while the image is split.
inline constexpr const char* kSplitStatusText = "Выполняется разденение данных по каналам. Инструкция №";

// Splits the memory image of the loaded data set (`model`: a family code of
// instrument/model_ids.h): `charBuf` (272 bytes),
// `statusBuf` (1056 bytes) and `image` as they stand in the current data set.
// Progress goes to panels 1 and 2 of `services.status` at every pass and every
// 5000 bytes, with `services.pacer->Pump()` after each report; both may be null.
RawChannelSet SplitImage(int model, const uint8_t* charBuf, const uint8_t* statusBuf, const uint8_t* image,
                         size_t length, const SplitOptions& options, const Services& services);

// The records of a data set as the splittings read them.
struct ModelRecords {
  const uint8_t* charBuf = nullptr;    // 272 bytes
  const uint8_t* statusBuf = nullptr;  // 1056 bytes
};

// Each model's splitting from its records: decodes them, makes the slots the
// instrument has, labels them and walks the image. The entry points of the
// model table.
RawChannelSet SplitThirdModelImage(const ModelRecords& records, const uint8_t* image, size_t length,
                                   const SplitOptions& options, const Services& services);
RawChannelSet SplitSecondModelImage(const ModelRecords& records, const uint8_t* image, size_t length,
                                    const SplitOptions& options, const Services& services);
RawChannelSet SplitFirstModelImage(const ModelRecords& records, const uint8_t* image, size_t length,
                                   const SplitOptions& options, const Services& services);

// ---- the fields of the decoded records each splitting reads ----

// Third model: one instruction as the splitting uses it (from `InstructionRecord`).
struct ThirdModelSplitInstruction {
  uint8_t flags = 0xFF;
  uint16_t channelSet = 0;  // low byte: main mask; high byte: extra mask
  uint16_t period = 0;      // manometer period word
  uint8_t params[4] = {};   // periods in s of fast thermometer, СТИ, resistivity, moisture
  uint8_t param13 = 0xFF;   // noise sampling code in its low two bits
  int64_t startAddress = 0;
  int64_t endAddress = 0;
  uint32_t count32 = 0;  // time code of the instruction's start
  bool highBit = false;  // packed manometer samples
};

struct ThirdModelSplitInput {
  int formatVersion = 0;
  int blockSize = 256;  // page size in bytes
  int firmwareBuild = 0;
  int firmwareRelease = 0;
  uint16_t channels = 0;  // channel set of the characteristics
  int64_t referenceTimeMs = 0;  // switch-on time, ms since 1601
  int currentInstruction = -1;
  int writePage = 0;
  int writeOffset = 0;
  std::vector<ThirdModelSplitInstruction> instructions;  // the counted ones
  // A 32-bit time code of this instrument as ms since 1601; a code that is no
  // time gives a value earlier than any reference time.
  std::function<int64_t(uint32_t)> stampToMs;
};

// Second model: one instruction (from `SecondModelInstruction`).
struct SecondModelSplitInstruction {
  uint8_t flags = 0xFF;
  uint8_t channels = 0;   // decoded mask: bit 0 flowmeter, 1 ГК, 2 collar locator, 3 fast thermometer
  uint16_t period = 0;    // bits 0-13: base period in 1/64 s
  uint8_t divider = 1;    // manometer every m-th base period
  uint32_t endAddress = 0;  // banked
  uint32_t cycleCount = 0;
};

struct SecondModelSplitInput {
  std::vector<SecondModelSplitInstruction> instructions;  // slots 0..15 as decoded
  int runningIndex = 0;
  uint32_t currentAddress = 0;  // banked, already limited to the memory size
  uint32_t currentCycles = 0;
};

// First model: the measurement period and the instrument number.
struct FirstModelSplitInput {
  uint32_t instrumentNumber = 0;
  int64_t intervalSeconds = 0;
};

// Which slots exist, with names, kinds and sample sizes, for each model.
RawChannelSet MakeThirdModelSlots(int formatVersion, int firmwareBuild, uint16_t channels);
RawChannelSet MakeSecondModelSlots();
RawChannelSet MakeFirstModelSlots();

// The model splittings on decoded inputs; they fill the slots that exist in `out`.
void SplitThirdModel(const ThirdModelSplitInput& in, const uint8_t* image, size_t length,
                     const SplitOptions& options, const Services& services, RawChannelSet& out);
void SplitSecondModel(const SecondModelSplitInput& in, const uint8_t* image, size_t length,
                      const SplitOptions& options, const Services& services, RawChannelSet& out);
void SplitFirstModel(const FirstModelSplitInput& in, const uint8_t* image, size_t length,
                     const Services& services, RawChannelSet& out);

// The manometer period in ms of a third-model period word: bit 15 set gives
// 1000 / 2^n with n = (word + 1) mod 32, else word × 1000.
int32_t ThirdModelManometerPeriodMs(uint16_t periodWord);

// Image offset of a second-model banked address (the image begins at linear
// address 0x8400); negative below the image.
int64_t SecondModelImageOffset(uint32_t bankedAddress);
constexpr int64_t kSecondModelWalkStart = 0x1C00;

// Catalogue number of the PropChan record that gives a slot's short name and
// unit (slot 4 split into maximum and minimum: 23).
int SlotCatalogNumber(int slot, const TPriborChanel& channel);

// Short name and unit of every existing slot from its PropChan record (32 records).
void ApplyChannelLabels(RawChannelSet& set, const PropChan* records);

}  // namespace qv
