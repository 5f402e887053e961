#pragma once
// The instrument models the workstation knows, one description each: what
// their data files are called, how a file's header is laid out, and the entry
// points through which the data set, the splitting, the workstation and the
// command-line tool reach the model's own code. Nothing else tells the models
// apart: adding a model is one entry in the table plus the model's own files.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "calibration/calibration_table.h"
#include "common/services.h"
#include "data/channel_splitting.h"
#include "data/raw_channels.h"
#include "instrument/model_ids.h"
#include "instrument/panel_texts.h"

namespace qv {

// One part of a data file's header, in file order: bytes of CharBuf or of
// StatusBuf. A part of length 0 is no part.
struct HeaderPart {
  enum Buffer : uint8_t { kChars, kStatus };
  Buffer buffer = kChars;
  uint16_t offset = 0;  // in the buffer
  uint16_t length = 0;
  bool extendedOnly = false;  // only with a format version above 0
};

// What a model's panel is computed from.
struct PanelSource {
  std::span<const uint8_t> charBuf;    // 272 bytes
  std::span<const uint8_t> statusBuf;  // 1056 bytes
  const CTable* table = nullptr;       // the instrument's calibration, null when it could not be built
  bool extStatus = false;              // the run-time switch that shows address and operating time
  int64_t nowLocalMs = 0;              // the local wall clock, ms since 1601
};

struct ModelDescription {
  InstrumentModel id;
  const char* key;        // the model in machine-readable output: "first", "second", "third"
  const char* title;      // "КВЕР-Б3"
  const char* extension;  // of its data files, lower case, without the dot: "b3d"
  int openFilterItem;     // its item in the open dialog's filter (from 1)
  int saveFilterItem;     // its item in the save dialog's filter (from 1), 0 when not offered
  std::array<HeaderPart, 3> header;
  // The format version (CharVersion) is bits 12..14 of the characteristics'
  // first word; without this it is 0.
  bool versioned;
  // Opening a file reads the characteristics and status before the image and
  // shows them (HeaderShown); the processing actions need that.
  bool showsHeader;

  // Entry points. charsPlausible may be null (every file is taken).
  bool (*charsPlausible)(std::span<const uint8_t> charBuf);
  CalibrationKey (*calibrationKey)(std::span<const uint8_t> charBuf);
  InstrumentPanel (*panel)(const PanelSource& source);
  RawChannelSet (*split)(const ModelRecords& records, const uint8_t* image, size_t length,
                         const SplitOptions& options, const Services& services);
  // Calendar time of the data set's time 0 (ms since 1601, local wall clock)
  // from the status and the split image.
  int64_t (*referenceTimeMs)(std::span<const uint8_t> statusBuf, const RawChannelSet& raw);
};

// Every model, in the order of the open dialog's filter.
std::span<const ModelDescription> InstrumentModels();
// The model of a family code; null for ModelNone or a code no model has.
const ModelDescription* FindModel(int id);
// The model whose data files carry this extension (any case, no dot); null when none does.
const ModelDescription* ModelOfExtension(const std::string& extension);

// Bytes before the memory image in a data file of the model.
size_t HeaderLength(const ModelDescription& model, int charVersion);
// The header parts that a file of this format version holds, in file order.
bool HeaderPartPresent(const HeaderPart& part, int charVersion);

// The dialogs' filters: "Файлы данных " + title + "|*." + extension for every
// model offered, in item order, then "Все файлы|*.*".
std::string OpenDialogFilter();
std::string SaveDialogFilter();
// The item of "Все файлы" in the save dialog's filter.
int SaveFilterAllFilesItem();

// The calibration table a data set of `model` needs (number and variant);
// a model the table does not know is read as the third model.
CalibrationKey CalibrationKeyFor(int model, std::span<const uint8_t> charBuf);

}  // namespace qv
