/*
 * Tests the registry store that keeps each key in its own text file under a base directory. A key
 * must be opened before use; reads and writes then work on values held in memory, and Flush writes
 * them all out, replacing the file by rename. The tests therefore look at the files themselves as
 * well as at the store, including after a failed write, a failed open and a damaged file. Cases
 * that rely on inodes, fork or XDG paths are built only outside Windows.
 */
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <fstream>
#include <map>

#include "common/last_error.h"
#include "settings/reg_file.h"
#include "settings/registry_store.h"
#include "support/scripted_services.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends as they are, so the comparisons are exact.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Sorted because directory iteration has no defined order. The callers are compiled only outside
// Windows, hence the unused marker.
[[maybe_unused]] std::vector<std::string> DirEntries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A leading "Software" is dropped in any letter case unless it is the whole path. The ending is
// appended rather than substituted, so "3.5" becomes "3.5.reg" and not "3.reg".
TEST(RegistryStore, KeyPathsMapToFilesUnderTheBase) {
  const fs::path base = "/cfg";
  EXPECT_EQ(RegistryKeyFile(base, "Software\\Tessaly\\Quorvelw\\3.5"), "/cfg/Tessaly/Quorvelw/3.5.reg");
  EXPECT_EQ(RegistryKeyFile(base, "\\Software\\Tessaly\\TPX\\1.4"), "/cfg/Tessaly/TPX/1.4.reg");
  EXPECT_EQ(RegistryKeyFile(base, "SOFTWARE\\A"), "/cfg/A.reg");
  EXPECT_EQ(RegistryKeyFile(base, "Other\\Key"), "/cfg/Other/Key.reg");
  EXPECT_EQ(RegistryKeyFile(base, "Software"), "/cfg/Software.reg");
  // Empty parts, "." and "..", and forward slashes are refused instead of being tidied up. The
  // trailing backslash of "a\" counts as an empty last part.
  for (const char* bad : {"", "Software\\..\\x", "Software\\a\\\\b", "Software\\a/b", "Software\\.", "a\\"})
    EXPECT_THROW(RegistryKeyFile(base, bad), RegistryError) << bad;
}

TEST(RegistryStore, BaseDirectoryFollowsXdgConfigHome) {
  auto env = [](std::map<std::string, std::string> vars) -> EnvLookup {
    // The map is captured by value because the lookup outlives the call that received it.
    return [vars](const std::string& n) -> std::optional<std::string> {
      auto it = vars.find(n);
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
  };
  EXPECT_EQ(DefaultRegistryBaseDir(env({{"XDG_CONFIG_HOME", "/x/cfg"}, {"HOME", "/home/u"}})), "/x/cfg");
  // A relative XDG_CONFIG_HOME is ignored, as the XDG rules require, and the home directory is
  // used instead.
  EXPECT_EQ(DefaultRegistryBaseDir(env({{"XDG_CONFIG_HOME", "rel"}, {"HOME", "/home/u"}})), "/home/u/.config");
  EXPECT_EQ(DefaultRegistryBaseDir(env({{"HOME", "/home/u"}})), "/home/u/.config");
}

#if !defined(_WIN32)  // on Windows the platform store is the registry itself
TEST(RegistryStore, PlatformStoreKeepsTheWorkstationKeyUnderXdgConfigHome) {
  test::TempDir dir;
  const std::string base = dir.path().string();
  auto store = CreateRegistryStore([&](const std::string& n) -> std::optional<std::string> {
    if (n == "XDG_CONFIG_HOME") return base;
    return std::nullopt;
  });
  store->OpenKey("Software\\Tessaly\\Quorvelw\\3.5");
  store->WriteInteger("OFI", 3);
  store->Flush();
  EXPECT_EQ(ReadText(dir.path() / "Tessaly" / "Quorvelw" / "3.5.reg"),
            "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Tessaly\\Quorvelw\\3.5]\n"
            "\"OFI\"=dword:00000003\n\n");
}
#endif

TEST(RegistryStore, TypedValuesLiveInTheKeyFileAfterFlush) {
  test::TempDir dir;
  const std::string key = "\\Software\\Tessaly\\TPX\\1.4";
  const fs::path file = RegistryKeyFile(dir.path(), key);
  {
    // This store lives in its own block, so the values checked after it can only have come from
    // the file.
    auto store = CreateFileRegistryStore(dir.path());
    EXPECT_FALSE(store->IsOpen());
    EXPECT_THROW(store->WriteInteger("X", 1), RegistryError);
    store->OpenKey(key);
    EXPECT_TRUE(store->IsOpen());
    EXPECT_FALSE(store->Damaged());
    EXPECT_TRUE(fs::is_directory(file.parent_path()));  // the key is created
    store->WriteString("LinkName", "COM1");
    // A negative number checks that the unsigned dword in the file comes back with its sign.
    store->WriteInteger("LinkType", -2);
    const std::vector<uint8_t> font(84, 0x41);
    store->WriteBinary("Font", font);
    EXPECT_FALSE(fs::exists(file));  // nothing reaches the file before Flush
    store->Flush();
  }
  auto store = CreateFileRegistryStore(dir.path());
  store->OpenKey(key);
  EXPECT_EQ(store->KindOf("linkname"), RegKind::String);  // names ignore letter case
  EXPECT_EQ(store->ReadString("LinkName"), "COM1");
  EXPECT_EQ(store->ReadInteger("LinkType"), -2);
  EXPECT_EQ(store->ReadBinary("Font"), std::vector<uint8_t>(84, 0x41));
  EXPECT_FALSE(store->ValueExists("X"));
  // Absent values and values of another kind throw; the store converts nothing. Callers that are
  // unsure have to ask ValueExists or KindOf first.
  EXPECT_THROW(store->ReadString("X"), RegistryError);
  EXPECT_THROW(store->ReadInteger("LinkName"), RegistryError);
  EXPECT_THROW(store->ReadString("Font"), RegistryError);
  EXPECT_THROW(store->ReadBinary("LinkType"), RegistryError);

  // Rewriting a value with another kind replaces it in its place.
  store->WriteBinary("LinkType", std::vector<uint8_t>{1, 2});
  // The explicit length keeps the NUL and the "B" in the argument, so it is the store that cuts
  // the text.
  store->WriteString("LinkName", std::string("A\0B", 3));
  store->Flush();
  const RegKeyText parsed = ParseRegFile(ReadText(file), key);
  ASSERT_EQ(parsed.values.size(), 3u);
  EXPECT_EQ(parsed.values[0].name, "LinkName");
  EXPECT_EQ(parsed.values[0].text, "A");  // a registry string ends at its NUL
  EXPECT_EQ(parsed.values[1].kind, RegKind::Binary);
}

#if !defined(_WIN32)  // inode numbers: POSIX only
// Shows that a new file takes the place of the old one, so whoever has the old file open is not
// disturbed by a flush.
TEST(RegistryStore, FlushReplacesTheFileByRenameAndLeavesNoTemporary) {
  test::TempDir dir;
  const std::string key = "Software\\T\\K";
  auto store = CreateFileRegistryStore(dir.path());
  store->OpenKey(key);
  store->WriteInteger("A", 1);
  store->Flush();
  const fs::path file = RegistryKeyFile(dir.path(), key);
  struct stat before{};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  // A reader that holds the old file keeps seeing the old content whole.
  std::ifstream reader(file, std::ios::binary);
  store->WriteInteger("A", 2);
  store->Flush();
  struct stat after{};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  // The open reader keeps the old inode in use, so its number cannot be given to the new file and
  // the comparison is reliable.
  EXPECT_NE(before.st_ino, after.st_ino);
  std::string old((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
  EXPECT_NE(old.find("dword:00000001"), std::string::npos);
  EXPECT_NE(ReadText(file).find("dword:00000002"), std::string::npos);
  EXPECT_EQ(DirEntries(file.parent_path()), std::vector<std::string>{"K.reg"});
}

#if !defined(_WIN32)  // a write limit for one child process: POSIX only
#endif

TEST(RegistryStore, FailedWriteLeavesTheOldFileWhole) {
  test::TempDir dir;
  const std::string key = "Software\\T\\K";
  const fs::path file = RegistryKeyFile(dir.path(), key);
  {
    auto store = CreateFileRegistryStore(dir.path());
    store->OpenKey(key);
    store->WriteString("Keep", "old value");
    store->Flush();
  }
  const std::string original = ReadText(file);

  // The child may write at most 4 KiB per file, so writing a big value fails
  // half way, as on a full disk.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the child.
    rlimit lim{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    auto store = CreateFileRegistryStore(dir.path());
    store->OpenKey(key);
    store->WriteString("Keep", "new value");
    // In hex text the 20000 bytes need about 60000 characters, far beyond the 4096 allowed.
    store->WriteBinary("Big", std::vector<uint8_t>(20000, 0x5A));
    // The exit code carries the result to the parent: 0 for the expected EFBIG, 2 for another
    // error code, 1 if the flush succeeded. _exit skips the destructors and the test framework's
    // own exit work in the child.
    try {
      store->Flush();
    } catch (const LastErrorMsg& e) {
      ::_exit(e.Code() == EFBIG ? 0 : 2);
    }
    ::_exit(1);
  }
  int status = 0;
  // The child has to be finished before its exit code and the file it left behind can be checked.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadText(file), original);
  // A temporary file left over from the failed flush would show up here as a second entry.
  EXPECT_EQ(DirEntries(file.parent_path()), std::vector<std::string>{"K.reg"});
}

#endif

TEST(RegistryStore, OpenFailsWhenTheKeyCannotBeCreatedOrRead) {
  test::TempDir dir;
  test::WriteFileBytes(dir.file("Tessaly"), {'x'});  // a file where the key's folder should be
  auto store = CreateFileRegistryStore(dir.path());
  EXPECT_ANY_THROW(store->OpenKey("Software\\Tessaly\\Quorvelw\\3.5"));
  EXPECT_FALSE(store->IsOpen());

  fs::create_directories(dir.path() / "A" / "B.reg");  // a folder where the key's file should be
  // The same store object can try another key after a failed open, and it stays closed when that
  // fails too.
  EXPECT_THROW(store->OpenKey("Software\\A\\B"), RegistryError);
  EXPECT_FALSE(store->IsOpen());
}

TEST(RegistryStore, DamagedFileIsReadAsFarAsPossibleAndRewrittenClean) {
  test::TempDir dir;
  const std::string key = "Software\\T\\K";
  const fs::path file = RegistryKeyFile(dir.path(), key);
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\T\\K]\n"
                                           "\"A\"=dword:00000007\n@@@ garbage @@@\n\"B\"=hex:01,02";
  auto store = CreateFileRegistryStore(dir.path());
  store->OpenKey(key);
  EXPECT_TRUE(store->Damaged());
  EXPECT_EQ(store->ReadInteger("A"), 7);
  EXPECT_FALSE(store->ValueExists("B"));  // the cut-off last line is not taken
  // Nothing was written since opening, yet Flush still rewrites the file from the values that were
  // read. This removes the garbage and the cut-off line and clears the damaged state.
  store->Flush();
  EXPECT_FALSE(store->Damaged());
  EXPECT_EQ(ReadText(file),
            "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\T\\K]\n\"A\"=dword:00000007\n\n");
}

}  // namespace
}  // namespace qv
