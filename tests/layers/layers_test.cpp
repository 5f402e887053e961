// The layers of src/: every #include of every source file against the layer
// order, and no Qt in the core folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/scripted_services.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// The layer order, bottom to top. A file may include files of its own layer
// and of lower ones. "ui" stands for every <folder>/ui/ (the Qt Widgets code
// of that folder); among themselves the ui folders may include each other as
// long as no two include each other, directly or through others. The core
// folders (every folder but the ui folders and cli) use no Qt.
const std::vector<std::string> kLayerOrder = {"common", "settings", "link",   "calibration", "instrument",
                                              "data",   "graph",    "depth",  "export",      "recorder",
                                              "sim",    "workstation", "ui",  "cli"};

struct Layer {
  std::string folder;  // "data", "graph/ui"
  int rank = -1;       // in kLayerOrder; -1 for a folder the order does not name
  bool ui = false;
  bool core() const { return !ui && folder != "cli"; }
};

int RankOf(const std::string& name) {
  auto it = std::find(kLayerOrder.begin(), kLayerOrder.end(), name);
  return it == kLayerOrder.end() ? -1 : static_cast<int>(it - kLayerOrder.begin());
}

// The layer of a path relative to src/ ("data/data_set.h", "graph/ui/x.h").
Layer LayerOf(const fs::path& relative) {
  auto part = relative.begin();
  Layer l;
  l.folder = part->generic_string();
  ++part;
  if (part != relative.end() && part->generic_string() == "ui" && std::next(part) != relative.end()) {
    l.folder += "/ui";
    l.ui = true;
    l.rank = RankOf("ui");
  } else {
    l.rank = RankOf(l.folder);
  }
  return l;
}

struct Include {
  std::string file;  // relative to src/
  int line = 0;
  std::string target;
  bool angled = false;
};

std::vector<Include> IncludesUnder(const fs::path& src) {
  std::vector<Include> out;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    std::ifstream in(entry.path());
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
      const size_t hash = text.find_first_not_of(" \t");
      if (hash == std::string::npos || text.compare(hash, 8, "#include") != 0) continue;
      const size_t open = text.find_first_of("\"<", hash + 8);
      if (open == std::string::npos) continue;
      const size_t close = text.find(text[open] == '<' ? '>' : '"', open + 1);
      if (close == std::string::npos) continue;
      out.push_back({fs::relative(entry.path(), src).generic_string(), line, text.substr(open + 1, close - open - 1),
                     text[open] == '<'});
    }
  }
  std::sort(out.begin(), out.end(), [](const Include& a, const Include& b) {
    return a.file != b.file ? a.file < b.file : a.line < b.line;
  });
  return out;
}

bool IsQtHeader(const std::string& target) {
  return target.size() > 1 && target[0] == 'Q' && std::isupper(static_cast<unsigned char>(target[1]));
}

// What breaks the rules under `src`, one line per fault.
std::vector<std::string> LayerFaults(const fs::path& src) {
  std::vector<std::string> faults;
  std::map<std::string, std::set<std::string>> uiEdges;
  for (const Include& inc : IncludesUnder(src)) {
    const Layer from = LayerOf(inc.file);
    const std::string where = "src/" + inc.file + ":" + std::to_string(inc.line) + " includes " + inc.target;
    if (inc.angled) {
      if (from.core() && IsQtHeader(inc.target)) faults.push_back(where + ": Qt in the core folder " + from.folder);
      continue;
    }
    if (inc.target.find('/') == std::string::npos || inc.target.rfind("../", 0) == 0) {
      faults.push_back(where + ": name the folder under src/");
      continue;
    }
    const Layer to = LayerOf(fs::path(inc.target));
    if (to.rank < 0) {
      faults.push_back(where + ": " + to.folder + " is in no layer");
    } else if (from.rank < 0) {
      faults.push_back(where + ": " + from.folder + " is in no layer");
    } else if (to.rank > from.rank) {
      faults.push_back(where + ": " + to.folder + " is above " + from.folder);
    } else if (from.ui && to.ui && from.folder != to.folder) {
      uiEdges[from.folder].insert(to.folder);
    }
  }
  // No cycle among the ui folders.
  std::map<std::string, int> state;  // 1 on the current path, 2 done
  std::vector<std::string> path;
  std::function<void(const std::string&)> visit = [&](const std::string& f) {
    state[f] = 1;
    path.push_back(f);
    for (const std::string& g : uiEdges[f]) {
      if (state[g] == 1) {
        std::string cycle;
        for (auto it = std::find(path.begin(), path.end(), g); it != path.end(); ++it) cycle += *it + " -> ";
        faults.push_back("the ui folders include each other: " + cycle + g);
      } else if (state[g] == 0) {
        visit(g);
      }
    }
    path.pop_back();
    state[f] = 2;
  };
  for (const auto& [f, to] : uiEdges)
    if (state[f] == 0) visit(f);
  return faults;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

TEST(Layers, EveryIncludeOfTheSourcesKeepsTheOrder) {
  const fs::path src = fs::path(QUORVEL_SOURCE_DIR) / "src";
  ASSERT_TRUE(fs::is_directory(src));
  for (const auto& entry : fs::directory_iterator(src)) {
    if (entry.is_directory()) {
      EXPECT_GE(RankOf(entry.path().filename().string()), 0) << entry.path() << " is in no layer";
    }
  }
  const std::vector<std::string> faults = LayerFaults(src);
  EXPECT_TRUE(faults.empty()) << Joined(faults);
}

TEST(Layers, UpwardIncludesQtInTheCoreAndUiCyclesAreFound) {
  test::TempDir dir;
  const fs::path src = dir.path() / "src";
  auto write = [&](const std::string& file, const std::string& text) {
    fs::create_directories((src / file).parent_path());
    std::ofstream(src / file) << text;
  };
  // Allowed: a lower layer, the own folder, a ui folder on the core, Qt in ui and cli.
  write("data/a.cpp", "#include \"data/a.h\"\n#include \"instrument/b.h\"\n#include <vector>\n");
  write("graph/ui/c.cpp", "#include <QWidget>\n#include \"workstation/w.h\"\n#include \"common/ui/d.h\"\n");
  write("cli/e.cpp", "#include <QImage>\n#include \"graph/ui/c.h\"\n");
  EXPECT_TRUE(LayerFaults(src).empty()) << Joined(LayerFaults(src));

  write("data/f.cpp", "  #include \"workstation/workstation.h\"  // up\n#include <QString>\n");
  write("common/g.h", "#include \"common/ui/d.h\"\n#include \"g_impl.h\"\n");
  write("common/ui/d.h", "#include \"graph/ui/c.h\"\n");
  write("gadgets/h.cpp", "#include \"common/text.h\"\n");
  EXPECT_EQ(LayerFaults(src),
            (std::vector<std::string>{
                "src/common/g.h:1 includes common/ui/d.h: common/ui is above common",
                "src/common/g.h:2 includes g_impl.h: name the folder under src/",
                "src/data/f.cpp:1 includes workstation/workstation.h: workstation is above data",
                "src/data/f.cpp:2 includes QString: Qt in the core folder data",
                "src/gadgets/h.cpp:1 includes common/text.h: gadgets is in no layer",
                "the ui folders include each other: common/ui -> graph/ui -> common/ui",
            }));
}

}  // namespace
}  // namespace qv
