#pragma once
// A read-only view of a whole file (mmap / CreateFileMapping). The view stays
// valid after the file handle is closed and is released with the object.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class MappedFile {
 public:
  // Maps the whole file; throws LastErrorMsg(openFailureText) when the file
  // cannot be opened for reading and LastErrorMsg(mapFailureText) when it
  // cannot be sized or mapped. An empty file gives an empty view.
  static std::unique_ptr<MappedFile> Map(const std::string& path, const std::string& openFailureText,
                                         const std::string& mapFailureText);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  MappedFile() = default;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  void* mapping_ = nullptr;  // platform handle of the view (Windows) or the mmap base
};

}  // namespace qv
