#pragma once
// A graph for the LAS tests: depth, marks, speed and two instrument channels
// on 250 ms samples, and the LAS file read back as lines.
#include <memory>
#include <string>
#include <vector>

#include "common/codepage.h"
#include "common/filetime.h"
#include "depth/depth_channels.h"
#include "export/export_fixtures.h"
#include "export/las_export.h"
#include "settings/settings.h"
#include "support/scripted_services.h"

namespace qv::test {

struct LasGraph {
  std::vector<std::unique_ptr<TChanel>> owned;
  CXQVLparams settings;
  LasSource source;
  TLasExportSetup setup;

  // Depth (m) of sample i of the depth channel; n samples of 250 ms.
  template <class DepthF>
  void Build(size_t n, DepthF depthAt, bool withDepth = true) {
    auto add = [&](std::unique_ptr<TChanel> ch) {
      source.channels.push_back(ch.get());
      owned.push_back(std::move(ch));
    };
    // Pressure and temperature every second, a mark at sample 31.
    add(MakeChannel(0, "P,МПа", {{0, 1000, Samples(n / 4 + 1, [](size_t i) { return 10 + i * 0.5; })}}, "Манометр"));
    add(MakeChannel(1, "T ман.,°C", {{0, 1000, Samples(n / 4 + 1, [](size_t i) { return 20 + i * 0.3; })}},
                    "Температура манометра"));
    if (withDepth) {
      add(MakeChannel(kSpeedChannel, "V,м/ч", {{0, 1000, Samples(n / 4 + 1, [](size_t) { return 144.0; })}},
                      "Скорость"));
      add(MakeChannel(kDepthChannel, "Глуб.,м", {{0, 250, Samples(n, depthAt)}}, "Глубина"));
      add(MakeChannel(kMarkChannel, "ММ", {{0, 250, Samples(n, [](size_t i) { return i == 31 ? 1 : 0; })}},
                      "Магн.Метки"));
    }
    source.graphStartMs = ToFileTimeMs(Civil(2023, 5, 17, 10, 0, 0));
  }
};

// The file's lines without CR LF, the header decoded from 866.
inline std::vector<std::string> LasLines(const std::string& path) {
  auto bytes = ReadFileBytes(path);
  std::string all = Cp866ToUtf8(std::string(bytes.begin(), bytes.end()));
  std::vector<std::string> lines;
  size_t p = 0;
  while (p < all.size()) {
    size_t e = all.find("\r\n", p);
    if (e == std::string::npos) {
      lines.push_back(all.substr(p) + "<no CR LF>");
      break;
    }
    lines.push_back(all.substr(p, e - p));
    p = e + 2;
  }
  return lines;
}

// The data lines (after "~ASCII Log Data").
inline std::vector<std::string> LasData(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  bool data = false;
  for (const auto& l : lines) {
    if (data) out.push_back(l);
    if (l == "~ASCII Log Data") data = true;
  }
  return out;
}

}  // namespace qv::test
