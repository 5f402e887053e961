#include <cerrno>
#include <cstring>

#include "common/last_error.h"

namespace qv {

uint32_t LastSystemError() { return static_cast<uint32_t>(errno); }
void SetLastSystemError(uint32_t code) { errno = static_cast<int>(code); }

namespace {

// The errors a user meets, in the words of the equivalent Windows message as
// a Russian Windows gives it: the system's own texts follow its locale, which
// on these machines is seldom Russian.
struct RussianText {
  int code;
  const char* text;
};
constexpr RussianText kRussianTexts[] = {
    {ENOENT, "Не удается найти указанный файл."},                        // ERROR_FILE_NOT_FOUND
    {ENOTDIR, "Системе не удается найти указанный путь."},                // ERROR_PATH_NOT_FOUND
    {EACCES, "Отказано в доступе."},                                      // ERROR_ACCESS_DENIED
    {EPERM, "Отказано в доступе."},
    {EISDIR, "Отказано в доступе."},
    {EROFS, "Носитель защищен от записи."},                               // ERROR_WRITE_PROTECT
    {ENOSPC, "Недостаточно места на диске."},                             // ERROR_DISK_FULL
    {EDQUOT, "Недостаточно места на диске."},
    {EBUSY, "Запрошенный ресурс занят."},                                 // ERROR_BUSY
    {ETXTBSY, "Процесс не может получить доступ к файлу, так как этот файл занят другим процессом."},
    {ENODEV, "Системе не удается найти указанное устройство."},           // ERROR_BAD_UNIT
    {ENXIO, "Системе не удается найти указанное устройство."},
    {ETIMEDOUT, "Превышен таймаут семафора."},                            // ERROR_SEM_TIMEOUT
    {EIO, "Присоединенное к системе устройство не работает."},            // ERROR_GEN_FAILURE
    {EEXIST, "Файл существует."},                                         // ERROR_FILE_EXISTS
    {EMFILE, "Системе не удается открыть файл."},                         // ERROR_TOO_MANY_OPEN_FILES
    {ENOMEM, "Недостаточно памяти для обработки команды."},               // ERROR_NOT_ENOUGH_MEMORY
    {ENAMETOOLONG, "Имя файла или его расширение имеет слишком большую длину."},  // ERROR_FILENAME_EXCED_RANGE
    {EINVAL, "Параметр задан неверно."},                                  // ERROR_INVALID_PARAMETER
};

}  // namespace

std::string SystemErrorText(uint32_t code) {
  for (const RussianText& t : kRussianTexts)
    if (static_cast<uint32_t>(t.code) == code) return t.text;
  char buf[4096];
  buf[0] = 0;
  // GNU strerror_r may return a static string instead of filling buf.
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
  const char* text = strerror_r(static_cast<int>(code), buf, sizeof buf);
  return text ? std::string(text) : std::string();
#else
  if (strerror_r(static_cast<int>(code), buf, sizeof buf) != 0) return "Unknown error " + std::to_string(code);
  return buf;
#endif
}

}  // namespace qv
