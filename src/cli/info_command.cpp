// quorvel info: what a data file holds, as the workstation sees it after
// opening it: the model, the instrument, the format version, the reference
// time and the raw channels split out of the memory image.
#include <cinttypes>
#include <cstdio>

#include "cli/commands.h"
#include "cli/session.h"
#include "cli/text_output.h"
#include "common/filetime.h"
#include "common/text.h"
#include "data/instrument_models.h"
#include "data/raw_channels.h"

namespace qv::cli {
namespace {

// The returned text belongs to the model description or is a literal, so callers must not free it.
// A number that FindModel does not know gives "none", which keeps the JSON field a string instead
// of null.
const char* ModelKey(int model) {
  const ModelDescription* m = FindModel(model);
  return m ? m->key : "none";
}

const char* ModelTitle(int model) {
  const ModelDescription* m = FindModel(model);
  return m ? m->title : "нет";
}

// Builds the object by hand in a fixed key order. Text values go through JsonString for quoting,
// while numbers are appended bare. Quotes and brackets in the literals must stay balanced across
// the two loops.
std::string Json(const Session& s) {
  const Workstation& ws = *s.ws;
  std::string out = "{";
  out += "\"model\": " + JsonString(ModelKey(ws.data.CurrentModel));
  out += ", \"instrument\": " + std::to_string(ws.data.CurrentInstrumentNumber);
  out += ", \"version\": " + std::to_string(ws.data.CharVersion);
  out += ", \"reference_time\": " + JsonString(IsoText(ws.ReferenceTimeMs()));
  out += ", \"raw_channels\": [";
  // The slot number cannot decide the comma because empty slots are skipped: with only slots 2 and
  // 5 filled, slot 2 must come without a comma and slot 5 with one.
  bool firstSlot = true;
  for (int slot = 0; slot < kRawSlotCount; ++slot) {
    const TPriborChanel* ch = ws.raw.Slot(slot);
    if (ch == nullptr) continue;
    if (!firstSlot) out += ", ";
    firstSlot = false;
    out += "{\"slot\": " + std::to_string(slot) + ", \"name\": " + JsonString(ch->name) + ", \"fragments\": [";
    for (size_t i = 0; i < ch->fragments.size(); ++i) {
      const TPriborChanelFragment& f = ch->fragments[i];
      if (i) out += ", ";
      // The casts make the argument match %lld whatever type int64_t is on the platform.
      out += Format("{\"start_ms\": %lld, \"period_ms\": %d, \"count\": %d}", static_cast<long long>(f.start),
                    f.period, f.Count());
    }
    out += "]}";
  }
  out += "]}\n";
  return out;
}

// Produces the readable counterpart of Json, with the memory size and the instrument panel added.
// The path is shown as the user gave it.
std::string Text(const Session& s, const std::string& path) {
  const Workstation& ws = *s.ws;
  std::string out;
  out += "Файл: " + path + "\n";
  out += std::string("Модель: ") + ModelTitle(ws.data.CurrentModel) + "\n";
  out += "Номер прибора: " + std::to_string(ws.data.CurrentInstrumentNumber) + "\n";
  out += "Версия формата: " + std::to_string(ws.data.CharVersion) + "\n";
  // The time is split into civil fields to print day first with milliseconds, for example
  // 05.03.2024 07:08:09.010.
  CivilTime t = FromFileTimeMs(ws.ReferenceTimeMs());
  out += Format("Время отсчёта: %02d.%02d.%04d %02d:%02d:%02d.%03d\n", t.day, t.month, t.year, t.hour, t.minute,
                t.second, t.ms);
  out += Format("Объём данных: %llu байт\n", static_cast<unsigned long long>(ws.data.MemLength));

  // The instrument panel, as the main window shows it for this file.
  static const char* const kLabels[] = {"nplbl", "vilbl", "dilbl", "oplbl", "tdlbl", "ndlbl", "dplbl",
                                        "dtlbl", "zplbl", "vvlbl", "BatVlbl", "PribCurTimelbl", "FlashStatelbl"};
  // Walking this list, not the map, fixes the order of the printed lines. A label that is absent
  // or empty leaves no blank line.
  for (const char* name : kLabels) {
    auto it = ws.panel.labels.find(name);
    if (it == ws.panel.labels.end() || it->second.empty()) continue;
    auto vis = ws.panel.visible.find(name);
    // A label with no entry in the visible map is printed; only an explicit false hides it.
    if (vis != ws.panel.visible.end() && !vis->second) continue;
    out += it->second + "\n";
  }
  if (!ws.panel.items.empty()) {
    // The heading falls back to a general one when the panel has no title, so the items below are
    // never left without one.
    out += ws.panel.listTitle.empty() ? std::string("Инструкции:\n") : ws.panel.listTitle + ":\n";
    for (const PanelItem& item : ws.panel.items) out += "  " + item.caption + "  " + item.text + "\n";
  }

  out += "Каналы:\n";
  for (int slot = 0; slot < kRawSlotCount; ++slot) {
    const TPriborChanel* ch = ws.raw.Slot(slot);
    if (ch == nullptr) continue;
    // The number is the slot index, so gaps in the numbering mean empty slots.
    out += Format("  %d %s: фрагментов %llu, отсчётов %lld\n", slot, ch->name.c_str(),
                  static_cast<unsigned long long>(ch->fragments.size()), static_cast<long long>(ch->SampleCount()));
    for (size_t i = 0; i < ch->fragments.size(); ++i) {
      const TPriborChanelFragment& f = ch->fragments[i];
      out += Format("     %llu: начало %lld мс, период %d мс, отсчётов %d\n", static_cast<unsigned long long>(i),
                    static_cast<long long>(f.start), f.period, f.Count());
    }
  }
  return out;
}

}  // namespace

int RunInfo(const ParsedArgs& args) {
  Session s;
  s.LoadSettings();
  // Must come before Open, so that progress from loading is not printed; messages still reach the
  // notifier.
  s.console.status.SetQuiet(true);
  const std::string path = args.positional.at(0);
  if (!s.Open(path)) return kExitFailure;
  const std::string out = args.Has("--json") ? Json(s) : Text(s, path);
  std::fwrite(out.data(), 1, out.size(), stdout);
  // Output is buffered, so a write error such as a full disk may appear only at the flush; its
  // result therefore sets the exit code.
  return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
}

}  // namespace qv::cli
