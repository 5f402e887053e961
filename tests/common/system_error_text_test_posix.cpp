// The system's text of an error: the errors a user meets read as the Russian
// text of the equivalent Windows message, whatever the machine's locale.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "common/last_error.h"

namespace qv {
namespace {

TEST(SystemErrorTexts, TheErrorsAUserMeetsAreInRussian) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {ENOENT, "Не удается найти указанный файл."},
      {EACCES, "Отказано в доступе."},
      {ENOSPC, "Недостаточно места на диске."},
      {EBUSY, "Запрошенный ресурс занят."},
      {ENODEV, "Системе не удается найти указанное устройство."},
      {ETIMEDOUT, "Превышен таймаут семафора."},
      {EROFS, "Носитель защищен от записи."},
      {EIO, "Присоединенное к системе устройство не работает."},
  };
  for (const auto& c : cases) EXPECT_EQ(SystemErrorText(static_cast<uint32_t>(c.code)), c.text) << c.code;
  // Any other code keeps the system's own text.
  EXPECT_EQ(SystemErrorText(EDOM), std::strerror(EDOM));
}

TEST(SystemErrorTexts, AFailedCallReportsItInTheMessage) {
  errno = 0;
  ASSERT_EQ(::open("/nonexistent-folder/x.rez", O_RDONLY), -1);
  const LastErrorMsg e("Ошибка при открытии файла\n/nonexistent-folder/x.rez");
  EXPECT_EQ(e.Message(), "Ошибка при открытии файла\n/nonexistent-folder/x.rez\nНе удается найти указанный файл.");
}

}  // namespace
}  // namespace qv
