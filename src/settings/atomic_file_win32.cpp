#include "settings/atomic_file.h"

#include "common/last_error.h"
#include "common/output_file.h"

namespace qv {

void ReplaceFileAtomically(const std::filesystem::path& target, std::string_view bytes) {
  // UTF-8 both for the file and the messages (path::string() would need the
  // ANSI code page to hold every character).
  const std::u8string u8 = target.u8string();
  const std::string path(u8.begin(), u8.end());
  ReplacingFile file;
  if (!file.Create(path)) throw LastErrorMsg("Не удалось создать временный файл для " + path);
  if (!file.Write(bytes.data(), bytes.size())) throw LastErrorMsg("Не удалось записать временный файл " + file.TempPath());
  if (!file.Commit()) throw LastErrorMsg("Не удалось заменить файл " + path);
}

}  // namespace qv
