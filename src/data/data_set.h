#pragma once
// The current data set of the workstation: characteristics, status block and
// memory image of one instrument run, loaded from a data file or handed over
// by the memory reading; and the opening and saving of data files.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/services.h"
#include "data/mapped_file.h"
#include "instrument/model_ids.h"

namespace qv {

class CTable;

extern const char* const kAppTitle;  // "Кворвел для Windows"

// The bytes of one loaded data set as the splitting and the calculation read
// them: its records and its memory image. Made once when the data set is
// loaded and never changed; whoever holds a share keeps the image mapped (or
// the buffer allocated), so releasing the data set while a splitting or a
// calculation still walks it frees nothing under their feet.
struct DataImage {
  int model = ModelNone;
  int charVersion = 0;
  std::array<uint8_t, kCharBufSize> charBuf{};
  std::array<uint8_t, kStatusBufSize> statusBuf{};
  const uint8_t* bytes = nullptr;  // the memory image; null when empty
  size_t length = 0;

  // The owner of the bytes: a file view or a buffer handed over by a reading.
  std::unique_ptr<MappedFile> mapping;
  std::vector<uint8_t> buffer;
};

// Format version of third-model characteristics: bits 12..14 of the first
// word, 0 when that word is 0xFFFF (an instrument that was never set up).
int CharVersionOf(uint16_t firstWord);

// What opening a file asks of the rest of the program.
struct DataSetHooks {
  std::function<void()> closeLink;                 // close the instrument link, if one is open
  std::function<void(class DataSet&)> showPanel;   // show characteristics and status on the panel
  std::function<void(class DataSet&)> split;       // split the image into raw channels
};

class DataSet {
 public:
  int CurrentModel = ModelNone;
  int CharVersion = 0;
  std::array<uint8_t, kCharBufSize> CharBuf{};
  std::array<uint8_t, kStatusBufSize> StatusBuf{};
  const uint8_t* MemImage = nullptr;
  size_t MemLength = 0;
  bool ImageMapped = false;
  bool DataPresent = false;
  bool HeaderShown = false;
  std::string DataFileName;

  // Set by the decoders of the loaded records; read by the calibration.
  int CurrentInstrumentNumber = 0;
  // The calibration table of the loaded data set, built by each calculation run.
  std::shared_ptr<CTable> Table;

  DataSet();
  ~DataSet();
  DataSet(const DataSet&) = delete;
  DataSet& operator=(const DataSet&) = delete;

  // Bytes before the memory image in a file of the current model.
  size_t HeaderLength() const;
  static size_t HeaderLength(int model, int charVersion);

  // Unmaps or frees the image; clears MemImage, DataPresent and ImageMapped.
  // A holder of Image() keeps its share until it lets go.
  void ReleaseImage();

  // The loaded records and image, shared; null when no image is loaded.
  std::shared_ptr<const DataImage> Image() const { return image_; }

  // The memory reading hands over a freshly read third-model data set.
  void TakeReadData(const uint8_t* charBuf, size_t charLen, const uint8_t* statusBuf,
                    std::vector<uint8_t> image);

  // Loads a data file into the data set and splits it. On failure shows the
  // message through the notifier and returns false; no data set is loaded then.
  bool OpenDataFile(const std::string& name, Services& services, const DataSetHooks& hooks);

  // After a memory reading: writes the temporary file, asks for a name
  // (starting in and updating dataDirectory), copies, reopens. Returns whether
  // the final open succeeded (the processing actions follow it).
  bool SaveReadData(const std::string& tempPath, std::string& dataDirectory, Services& services,
                    const DataSetHooks& hooks);

  // The request of the open-data-file dialog.
  static FileDialogRequest OpenDialogRequest(const std::string& dataDirectory, int filterIndex);
  // The request of the save dialog for the current model.
  FileDialogRequest SaveDialogRequest(const std::string& dataDirectory) const;

 private:
  void LoadFile(const std::string& name, const DataSetHooks& hooks);

  std::shared_ptr<const DataImage> image_;
};

}  // namespace qv
