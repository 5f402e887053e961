/*
 * Runs the import and save dialogs for the depth log and words the messages that follow an import.
 * The log does the file work itself; on a successful load it also fills the DepthLoadInfo from
 * which the summary is built. Import reports its outcome both in a message box and in the result,
 * while saving only returns a bool.
 */
#include "depth/depth_import.h"

#include "common/services.h"
#include "common/text.h"
#include "depth/depth_log.h"
#include "settings/settings.h"

namespace qv {

namespace {
constexpr char kDepthFilter[] = "Файлы глубин|*.log|Все файлы|*.*";

std::string DateTimeText(const CivilTime& t) {
  return Format("%02d.%02d.%04d   %02d:%02d:%02d", t.day, t.month, t.year, t.hour, t.minute, t.second);
}
// Two decimals with a point, whatever the process locale.
std::string Metres(int32_t cm) {
  // The sign is taken separately because the division drops it for depths under a metre: -5 cm
  // becomes "-0.05".
  std::string sign = cm < 0 ? "-" : "";
  // Widened before negation, since the smallest int32_t has no positive counterpart.
  int64_t a = cm < 0 ? -static_cast<int64_t>(cm) : cm;
  return sign + std::to_string(a / 100) + "." + (a % 100 < 10 ? "0" : "") + std::to_string(a % 100);
}
}  // namespace

std::string DepthImportSummary(const std::string& path, const DepthLoadInfo& info) {
  return "Импорт глубин выполнен успешно.\n\nОткройте график для просмотра импортированной информации\n\nФайл " + path +
         " содержит следующую информацию:" + "\n  Начальная глубина, м: " + Metres(info.startDepthCm) +
         "\n    Время: " + DateTimeText(info.startTime) + "\n  Максимальная глубина, м: " + Metres(info.maxDepthCm) +
         "\n    Время: " + DateTimeText(info.maxDepthTime) + "\n  Конечная глубина, м: " + Metres(info.endDepthCm) +
         "\n    Время: " + DateTimeText(info.endTime);
}

DepthImportResult ImportDepth(TDepthLog& log, const CXQVLparams& params, Services& services) {
  DepthImportResult result;
  // Happens before the dialog opens, so even a cancelled import leaves the log empty.
  log.Clear();
  FileDialogRequest rq;
  rq.title = "Выберите файл с глубинами";
  rq.filter = kDepthFilter;
  rq.defaultExt = "log";
  rq.options = kFileMustExist | kPathMustExist | kHideReadOnly;
  FileDialogResult chosen = services.dialogs->Open(rq);
  if (!chosen.accepted) return result;
  result.path = chosen.fileName;
  DepthLoadOptions options;
  options.dump = params.DepthDump;
  DepthLoadInfo info;
  // On failure the log has already shown the specific reason and emptied itself; the box below
  // adds which file failed. The info is read only after success.
  if (!log.LoadFromFile(chosen.fileName, *services.notifier, options, &info)) {
    result.outcome = DepthImportOutcome::Failed;
    services.notifier->Show("Ошибка",
                            "Не удалось правильно импортировать информацию о глубине из файла:\n" + chosen.fileName,
                            MsgIcon::Error);
    return result;
  }
  result.outcome = DepthImportOutcome::Loaded;
  services.notifier->Show("Информация", DepthImportSummary(chosen.fileName, info), MsgIcon::Information);
  return result;
}

bool SaveDepth(const TDepthLog& log, const CXQVLparams& params, Services& services) {
  FileDialogRequest rq;
  rq.title = "Сохранить данные о глубине в новом файле";
  rq.filter = kDepthFilter;
  rq.defaultExt = "log";
  rq.initialDir = params.BankDir;
  rq.options = kOverwritePrompt | kHideReadOnly;
  FileDialogResult chosen = services.dialogs->Save(rq);
  if (!chosen.accepted) return false;
  // A false here looks the same to the caller as a cancelled dialog.
  return log.SaveToFile(chosen.fileName);
}

}  // namespace qv
