// The Win32 forms of the system texts (LastErrorMsg) and of the read-only
// file view (MappedFile) on real files.
#include <gtest/gtest.h>

#include <set>

#include "common/last_error.h"
#include "common/output_file.h"
#include "data/mapped_file.h"
#include "support/scripted_services.h"
#include "windows/win32_test_util.h"

namespace qv {
namespace {

using test::WideOf;

// A null output buffer makes the call only measure the text, and MB_ERR_INVALID_CHARS turns a
// malformed sequence into a result of 0. Empty text is let through first, because the call also
// returns 0 for a length of 0.
bool ValidUtf8(const std::string& s) {
  return s.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()),
                                          nullptr, 0) > 0;
}

// Works on UTF-16, where each letter of the block 0x0400 to 0x04FF is one unit; a single such
// letter is enough.
bool HasCyrillic(const std::string& s) {
  const std::wstring w = WideOf(s);
  for (wchar_t c : w)
    if (c >= 0x0400 && c <= 0x04FF) return true;
  return false;
}

TEST(Win32ErrorText, SystemTextsAreWholeLinesOfUtf8) {
  const bool russian = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_RUSSIAN;
  std::set<std::string> seen;
  for (DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_INVALID_HANDLE,
                     ERROR_NOT_SUPPORTED, ERROR_SHARING_VIOLATION, ERROR_SEM_TIMEOUT}) {
    SCOPED_TRACE(code);
    // ERROR_BUSY is not among the codes looked up, so a lookup that left its own code behind would
    // show in the check after it.
    SetLastError(ERROR_BUSY);
    const std::string text = SystemErrorText(code);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY)) << "looking up a text keeps the caller's code";
    ASSERT_FALSE(text.empty());
    EXPECT_TRUE(ValidUtf8(text)) << text;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << "the table's line break is cut: " << text;
    EXPECT_NE(text.back(), ' ');
    // A conversion to an ANSI code page puts a question mark where it has no matching character.
    EXPECT_EQ(text.find('?'), std::string::npos) << "nothing lost to a code page: " << text;
    // On a Russian system (the crews' machines; scripts/test-windows runs
    // wine so) the texts are Russian.
    if (russian) {
      EXPECT_TRUE(HasCyrillic(text)) << text;
    }
    EXPECT_TRUE(seen.insert(text).second) << "each code has its own text: " << text;
  }
  EXPECT_EQ(SystemErrorText(0x2FFFFFFFu), "") << "a code the system does not know has no text";
}

TEST(Win32ErrorText, LastErrorMsgTakesTheCodeOfTheFailedCall) {
  test::TempDir dir;
  const std::string missing = dir.file("нет такого.b3d");
  // Clears the thread's code, so the one checked below cannot be left over from an earlier call.
  SetLastError(0);
  HANDLE h = CreateFileW(WideOf(missing).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_EQ(h, INVALID_HANDLE_VALUE);
  // No code is passed here, so it comes from the thread's last error. Keep calls that could change
  // it from getting between the failed open and this line.
  const LastErrorMsg e("Ошибка при попытке открыть для чтения файл " + missing);
  EXPECT_EQ(e.Code(), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(e.Message(), e.Text() + "\n" + SystemErrorText(ERROR_FILE_NOT_FOUND));

  const LastErrorMsg copy = e;
  EXPECT_EQ(copy.Code(), e.Code());
  EXPECT_EQ(LastErrorMsg("x", ERROR_ACCESS_DENIED).Message(), "x\n" + SystemErrorText(ERROR_ACCESS_DENIED));
  SetLastSystemError(ERROR_SHARING_VIOLATION);
  EXPECT_EQ(LastSystemError(), static_cast<uint32_t>(ERROR_SHARING_VIOLATION));
}

// Files under a folder with a Cyrillic name, as on the crews' machines.
class Win32MappedFile : public ::testing::Test {
 protected:
  // CreateDirectoryW makes one level only, so the temporary folder must already exist. A failed
  // ASSERT here keeps the test body from running.
  void SetUp() override {
    folder = dir.path().string() + "\\Скважина 5";
    ASSERT_TRUE(CreateDirectoryW(WideOf(folder).c_str(), nullptr)) << folder << " " << GetLastError();
  }
  // Returns the path even when a step fails, since ASSERT cannot be used in a function that
  // returns a value. Empty input skips the write and leaves a file of length zero. The file is
  // closed before the caller maps it.
  std::string Make(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = folder + "\\" + name;
    OutputFile f;
    EXPECT_TRUE(f.Create(path));
    if (!bytes.empty()) {
      EXPECT_TRUE(f.Write(bytes.data(), bytes.size()));
    }
    EXPECT_TRUE(f.Close());
    return path;
  }
  static std::unique_ptr<MappedFile> Map(const std::string& path) {
    return MappedFile::Map(path, "Ошибка при попытке открыть для чтения файл " + path,
                           "Ошибка при чтении данных из файла " + path);
  }

  test::TempDir dir;
  std::string folder;
};

TEST_F(Win32MappedFile, ViewHoldsTheWholeFileAfterItsHandlesAreClosed) {
  // 300000 is no multiple of a 4096-byte page: the file fills 73 pages and part of another, so a
  // size rounded up to whole pages (303104) would fail the check.
  std::vector<uint8_t> bytes(300000);
  // Gives 0, 239, 222 for the first three bytes. The pattern does not repeat within the file, so a
  // misplaced piece would differ from the original.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>((i * 2654435761u) >> 11);
  const std::string path = Make("замер.b3d", bytes);
  auto view = Map(path);
  ASSERT_EQ(view->size(), bytes.size());
  EXPECT_EQ(std::vector<uint8_t>(view->data(), view->data() + view->size()), bytes);

  // Other programs may still read the file, and one that holds it open for
  // writing (the recorder's depth file) does not keep us from reading it.
  HANDLE reader = CreateFileW(WideOf(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE) << GetLastError();
  if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
  const std::string held = Make("глубина.log", {1, 2, 3, 4});
  // This handle has write access and shares reading only. Map can open the file only if it asks
  // for no writing itself and tolerates the writer already there.
  HANDLE writer = CreateFileW(WideOf(held).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  auto heldView = Map(held);
  EXPECT_EQ(std::vector<uint8_t>(heldView->data(), heldView->data() + heldView->size()),
            (std::vector<uint8_t>{1, 2, 3, 4}));
  CloseHandle(writer);

  // Windows refuses to create a mapping of a zero-length file, so this case needs an answer of its
  // own: an object of size 0 instead of an exception.
  auto empty = Map(Make("пустой.b3d", {}));
  EXPECT_EQ(empty->size(), 0u);
}

TEST_F(Win32MappedFile, NobodyCutsTheFileShortUnderTheView) {
  const std::string path = Make("данные.b3d", std::vector<uint8_t>(65536, 0x5A));
  auto view = Map(path);
  HANDLE other = CreateFileW(WideOf(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE) << GetLastError();
  LARGE_INTEGER at{};
  // SetEndOfFile cuts at the file pointer, so the pointer is moved to 100 first; success would
  // drop bytes 100 to 65535.
  at.QuadPart = 100;
  ASSERT_TRUE(SetFilePointerEx(other, at, nullptr, FILE_BEGIN));
  SetLastError(0);
  EXPECT_FALSE(SetEndOfFile(other)) << "a mapped file cannot be truncated";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_USER_MAPPED_FILE));
  EXPECT_EQ(view->data()[65535], 0x5A);
  // The handle and its position stay as they were, so the second attempt differs from the first
  // only in the view being gone.
  view.reset();
  EXPECT_TRUE(SetEndOfFile(other)) << "released with the object";
  CloseHandle(other);
}

TEST_F(Win32MappedFile, FailuresCarryTheirTextAndTheSystemCode) {
  // The first two paths differ in what is missing: the file alone, or the folder that should hold
  // it. Windows reports these with different codes.
  struct Case {
    std::string path;
    DWORD code;
  } cases[] = {
      {folder + "\\нет.b3d", ERROR_FILE_NOT_FOUND},
      {folder + "\\нет\\нет.b3d", ERROR_PATH_NOT_FOUND},
      {folder, ERROR_ACCESS_DENIED},  // a folder is no file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      Map(c.path);
      // Reached only when Map returns without throwing, which would otherwise pass unnoticed.
      ADD_FAILURE() << "mapped";
    } catch (const LastErrorMsg& e) {
      EXPECT_EQ(e.Text(), "Ошибка при попытке открыть для чтения файл " + c.path);
      EXPECT_EQ(e.Code(), c.code);
    }
  }
}

}  // namespace
}  // namespace qv
