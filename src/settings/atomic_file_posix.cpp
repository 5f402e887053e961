/*
 * Runs one ReplacingFile through create, write and commit in that order, and turns the first step
 * that returns false into a LastErrorMsg that names the file concerned.
 */
#include "settings/atomic_file.h"

#include "common/last_error.h"
#include "common/output_file.h"

namespace qv {

void ReplaceFileAtomically(const std::filesystem::path& target, std::string_view bytes) {
  ReplacingFile file;
  if (!file.Create(target.string())) throw LastErrorMsg("Не удалось создать временный файл для " + target.string());
  if (!file.Write(bytes.data(), bytes.size())) throw LastErrorMsg("Не удалось записать временный файл " + file.TempPath());
  if (!file.Commit()) throw LastErrorMsg("Не удалось заменить файл " + target.string());
}

}  // namespace qv
