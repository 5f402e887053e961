/*
 * Covers the helpers that take file names apart by scanning for the last dot or separator, and the
 * lookup of a menu child by name. Both slash kinds count as separators on every platform, and the
 * results for names without a dot or a separator are fixed here too.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "settings/file_names.h"

namespace qv {
namespace {

// A separator after the last dot means there is no extension, as in "C:\dir.x\file". A name with
// neither comes back whole, so "file" yields "file".
TEST(FileNames, ExtensionOf) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\Bank\\b3_0412.b3d", "b3d"}, {"/home/u/data.tar.gz", "gz"}, {"C:\\dir.x\\file", ""},
      {"a/b.c\\file", ""},              {"file", "file"},              {"file.", ""},
      {".profile", "profile"},          {"dir/", ""},                  {"", ""},
  };
  for (const auto& [name, ext] : cases) EXPECT_EQ(FileExtOf(name), ext) << name;
}

// The text before the last separator is returned without it. "/file" therefore gives an empty
// string, and a name with no separator comes back unchanged.
TEST(FileNames, DirectoryOf) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\Bank\\b3.b3d", "C:\\Bank"}, {"/opt/qv/quorvelw", "/opt/qv"}, {"a\\b/c", "a\\b"},
      {"/file", ""},                    {"file.bin", "file.bin"},       {"C:\\Bank\\", "C:\\Bank"},
  };
  for (const auto& [name, dir] : cases) EXPECT_EQ(FileDirOf(name), dir) << name;
}

TEST(FileNames, WithExtension) {
  const struct {
    const char* name;
    const char* ext;
    const char* expected;
  } cases[] = {
      {"C:\\Bank\\b3.b3d", "tbl", "C:\\Bank\\b3.tbl"},
      {"/data/run.tar.gz", "las", "/data/run.tar.las"},
      {"C:\\P\\quorvelw", "tmp", "C:\\P\\quorvelwtmp"},  // no extension: appended without a dot
      {"C:\\my.dir\\quorvelw", "tmp", "C:\\my.dir\\quorvelwtmp"},
      {"file.", "txt", "file.txt"},
      {"file", "txt", "file"},  // neither a dot nor a separator: unchanged
      {"", "txt", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(WithFileExt(c.name, c.ext), c.expected) << c.name;
}

// Children are plain pointers to the test's local items, so nothing here owns or frees them.
struct Item {
  std::string name;
  std::vector<Item*> children;
};

TEST(FileNames, MenuChildByNameSearchesFromTheLastChild) {
  Item open{"OpenMi", {}}, save{"SaveMi", {}}, open2{"OpenMi", {}}, none{"", {}};
  // Holds a null child, a duplicate name and an unnamed item: the null must be skipped, and the
  // later "OpenMi" must win.
  Item file{"FileMi", {&open, nullptr, &save, &open2, &none}};
  auto children = [](const Item& m) -> const std::vector<Item*>& { return m.children; };
  auto name = [](const Item* i) { return i->name; };
  EXPECT_EQ(MenuChildByName(&file, "SaveMi", children, name), &save);
  EXPECT_EQ(MenuChildByName(&file, "OpenMi", children, name), &open2);
  EXPECT_EQ(MenuChildByName(&file, "FileMi", children, name), nullptr);
  EXPECT_EQ(MenuChildByName(&file, "savemi", children, name), nullptr);
  EXPECT_EQ(MenuChildByName(static_cast<Item*>(nullptr), "SaveMi", children, name), nullptr);
  Item empty{"E", {}};
  EXPECT_EQ(MenuChildByName(&empty, "", children, name), nullptr);
  EXPECT_EQ(MenuChildByName(&file, "", children, name), &none);
}

}  // namespace
}  // namespace qv
