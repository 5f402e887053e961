#include "data/data_set.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "common/binary.h"
#include "common/last_error.h"
#include "common/output_file.h"
#include "data/instrument_models.h"
#include "settings/file_names.h"

namespace qv {

const char* const kAppTitle = "Кворвел для Windows";

namespace {

// A fault in the file's contents rather than in a system call.
class FormatError : public std::runtime_error {
 public:
  explicit FormatError(const std::string& text) : std::runtime_error(text) {}
};

// The family is told by the extension, whatever its case.
std::string LowerExtension(const std::string& name) {
  std::string ext = FileExtOf(name);
  for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return ext;
}

// The part's bytes in the data set's buffers.
uint8_t* PartBytes(const HeaderPart& part, std::array<uint8_t, kCharBufSize>& chars,
                   std::array<uint8_t, kStatusBufSize>& status) {
  return (part.buffer == HeaderPart::kChars ? chars.data() : status.data()) + part.offset;
}

// What a reading of unknown model is written as: its data come from a
// third-model instrument.
const ModelDescription& ModelOrThird(int model) {
  const ModelDescription* m = FindModel(model);
  return m ? *m : *FindModel(ModelThird);
}

// The system's text follows the program's own; a short read has no system
// error behind it, so then the program's text stands alone.
std::string SystemFailureText(const LastErrorMsg& e) {
  return e.Code() == 0 ? e.Text() : e.Message();
}

void ShowSystemFailure(Services& s, const std::string& text) {
  if (s.notifier) s.notifier->Show("Ошибка", text, MsgIcon::Warning);
}

}  // namespace

int CharVersionOf(uint16_t firstWord) { return firstWord == 0xFFFF ? 0 : (firstWord >> 12) & 7; }

DataSet::DataSet() = default;
DataSet::~DataSet() = default;

size_t DataSet::HeaderLength(int model, int charVersion) {
  const ModelDescription* m = FindModel(model);
  return m ? qv::HeaderLength(*m, charVersion) : 0;
}

size_t DataSet::HeaderLength() const { return HeaderLength(CurrentModel, CharVersion); }

void DataSet::ReleaseImage() {
  image_.reset();
  MemImage = nullptr;
  MemLength = 0;
  DataPresent = false;
  ImageMapped = false;
}

void DataSet::TakeReadData(const uint8_t* charBuf, size_t charLen, const uint8_t* statusBuf,
                           std::vector<uint8_t> image) {
  ReleaseImage();
  CurrentModel = ModelThird;
  // The reader may hand over the data set's own buffers: copy before clearing.
  std::array<uint8_t, kCharBufSize> chars{};
  std::memcpy(chars.data(), charBuf, std::min(charLen, chars.size()));
  std::memmove(StatusBuf.data(), statusBuf, StatusBuf.size());
  CharBuf = chars;
  CharVersion = CharVersionOf(GetU16(CharBuf.data()));
  auto held = std::make_shared<DataImage>();
  held->model = CurrentModel;
  held->charVersion = CharVersion;
  held->charBuf = CharBuf;
  held->statusBuf = StatusBuf;
  held->buffer = std::move(image);
  held->bytes = held->buffer.empty() ? nullptr : held->buffer.data();
  held->length = held->buffer.size();
  image_ = held;
  MemImage = held->bytes;
  MemLength = held->length;
  DataPresent = true;
}

void DataSet::LoadFile(const std::string& name, const DataSetHooks& hooks) {
  const std::string readFailure = "Ошибка при чтении данных из файла " + name;
  auto mapping = MappedFile::Map(name, "Ошибка при попытке открыть для чтения файл " + name, readFailure);

  // A temporary file holds data of the model already set.
  const std::string ext = LowerExtension(name);
  if (ext != "tmp") {
    const ModelDescription* byExtension = ModelOfExtension(ext);
    CurrentModel = byExtension ? byExtension->id : ModelNone;
  }
  const ModelDescription* model = FindModel(CurrentModel);
  if (!model) throw FormatError("неизвестный формат файла");

  if (hooks.closeLink) hooks.closeLink();

  const uint8_t* file = mapping->data();
  const size_t size = mapping->size();
  CharBuf.fill(0);
  StatusBuf.fill(0);
  CharVersion = 0;
  size_t pos = 0;
  for (const HeaderPart& part : model->header) {
    if (!HeaderPartPresent(part, CharVersion)) continue;
    if (size - pos < part.length) throw LastErrorMsg(readFailure, 0);
    std::memcpy(PartBytes(part, CharBuf, StatusBuf), file + pos, part.length);
    pos += part.length;
    // The format version, read from the basic characteristics, tells whether
    // the extended ones follow.
    if (model->versioned && part.buffer == HeaderPart::kChars && part.offset == 0)
      CharVersion = CharVersionOf(GetU16(CharBuf.data()));
  }
  if (model->charsPlausible && !model->charsPlausible(CharBuf))
    throw LastErrorMsg("Неверный формат файла " + name, 0);
  if (model->showsHeader) HeaderShown = true;
  if (hooks.showPanel) hooks.showPanel(*this);

  const size_t header = HeaderLength();
  auto held = std::make_shared<DataImage>();
  held->model = CurrentModel;
  held->charVersion = CharVersion;
  held->charBuf = CharBuf;
  held->statusBuf = StatusBuf;
  held->bytes = size > header ? file + header : nullptr;
  held->length = size - header;
  held->mapping = std::move(mapping);
  image_ = held;
  MemImage = held->bytes;
  MemLength = held->length;
  ImageMapped = true;
  DataPresent = true;
  DataFileName = name;
  if (hooks.split) hooks.split(*this);
}

bool DataSet::OpenDataFile(const std::string& name, Services& services, const DataSetHooks& hooks) {
  HeaderShown = false;
  ReleaseImage();
  try {
    LoadFile(name, hooks);
    return true;
  } catch (const FormatError& e) {
    ReleaseImage();
    if (services.notifier)
      services.notifier->Show("Ошибка", "При чтении файла " + name + "\nвозникла ошибка:\n" + e.what(),
                              MsgIcon::Warning);
  } catch (const LastErrorMsg& e) {
    ReleaseImage();
    ShowSystemFailure(services, SystemFailureText(e));
  }
  return false;
}

FileDialogRequest DataSet::OpenDialogRequest(const std::string& dataDirectory, int filterIndex) {
  FileDialogRequest r;
  r.title = "Открыть файл данных";
  r.filter = OpenDialogFilter();
  r.filterIndex = filterIndex;
  r.defaultExt = FindModel(ModelThird)->extension;
  r.initialDir = dataDirectory;
  r.options = kHideReadOnly | kNoChangeDir | kPathMustExist | kFileMustExist;
  return r;
}

FileDialogRequest DataSet::SaveDialogRequest(const std::string& dataDirectory) const {
  FileDialogRequest r;
  r.title = "Сохранить данные в файле";
  r.filter = SaveDialogFilter();
  // Data of a model the dialog does not offer are proposed as second-model data.
  const ModelDescription* m = FindModel(CurrentModel);
  const bool offered = m && m->saveFilterItem > 0;
  r.defaultExt = offered ? m->extension : FindModel(ModelSecond)->extension;
  r.filterIndex = offered ? m->saveFilterItem : SaveFilterAllFilesItem();
  r.initialDir = dataDirectory;
  r.options = kOverwritePrompt | kHideReadOnly | kPathMustExist | kEnableSizing;
  return r;
}

bool DataSet::SaveReadData(const std::string& tempPath, std::string& dataDirectory, Services& services,
                           const DataSetHooks& hooks) {
  if (!DataPresent) return false;
  if (services.status) services.status->Caption(tempPath);
  if (services.pacer) services.pacer->Pump();

  {
    OutputFile out;
    // The temporary file has a fixed name, often in a folder all users share.
    if (!out.Create(tempPath, true, true)) {
      ShowSystemFailure(services, SystemErrorText(LastSystemError()));
      return false;
    }
    // The header of the model, so that the file reads back as it was written.
    bool written = true;
    for (const HeaderPart& part : ModelOrThird(CurrentModel).header)
      if (written && HeaderPartPresent(part, CharVersion))
        written = out.Write(PartBytes(part, CharBuf, StatusBuf), part.length);
    if (!written || (MemLength > 0 && !out.Write(MemImage, MemLength)) || !out.Close()) {
      if (services.notifier)
        services.notifier->Show("Сообщение", "Ошибка при записи данных в файл " + tempPath, MsgIcon::Information);
      // What was read stays in memory; nothing is reopened from a broken file.
      return false;
    }
  }

  DataFileName = tempPath;
  if (services.status) services.status->Caption(DataFileName + " — " + kAppTitle);

  if (services.dialogs) {
    FileDialogResult chosen = services.dialogs->Save(SaveDialogRequest(dataDirectory));
    if (chosen.accepted && !chosen.fileName.empty()) {
      DataFileName = chosen.fileName;
      dataDirectory = FileDirOf(chosen.fileName);
      if (services.status) services.status->Caption(DataFileName + " — " + kAppTitle);
    }
  }

  if (DataFileName != tempPath && !CopyFileOver(tempPath, DataFileName)) {
    ShowSystemFailure(services, SystemErrorText(LastSystemError()));
    // The reading is safe in the temporary file: work on with that.
    DataFileName = tempPath;
    if (services.status) services.status->Caption(DataFileName + " — " + kAppTitle);
  }

  // Processing always works on a mapped file, never on the reading's buffer.
  bool ok = OpenDataFile(DataFileName, services, hooks);
  if (services.status) services.status->Caption(ok ? DataFileName + " — " + kAppTitle : std::string(kAppTitle));
  return ok;
}

}  // namespace qv
