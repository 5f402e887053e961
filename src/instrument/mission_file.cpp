/*
 * Converts a text list of instrument instructions to records and back, using the instruction
 * editor's entries as the middle form. Reading splits the text into lines, MissionLineEntries
 * turns each instruction line into EditorEntries for the layout of the given instrument, and
 * ApplyEditor builds the record, so a file line passes through the same step as editor input.
 * Writing runs the other way, from LoadEditor to a line in the same syntax. The kUntils and kUnits
 * tables serve both directions. The first fault ends a read with its message and line number, and
 * the records read before it are dropped.
 */
#include "instrument/mission_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "calibration/calibration_table.h"
#include "common/last_error.h"
#include "instrument/programming.h"
#include "settings/atomic_file.h"

namespace qv {

namespace {

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  // For a string of blanks b has reached e, so the result is empty.
  return s.substr(b, e - b);
}

// ASCII lower case; the keywords and channel names are Latin.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t from = 0;
  for (;;) {
    const size_t at = s.find(sep, from);
    // Each field is trimmed, and there is at least one even for an empty string. A trailing
    // separator yields an empty last field: "a;b;" gives three.
    out.push_back(Trim(s.substr(from, at == std::string::npos ? std::string::npos : at - from)));
    if (at == std::string::npos) break;
    from = at + 1;
  }
  return out;
}

// UNTIL keywords and the full-list item they choose.
struct Until {
  const char* name;
  int item;  // index of WaitModeItems / WorkModeItems; -1 the ring
};
constexpr Until kUntils[] = {
    {"upper-pressure", editor::kUpperPressure},       {"upper-temperature", editor::kUpperTemperature},
    {"time", editor::kForTime},                        {"lower-pressure", editor::kLowerPressure},
    {"lower-temperature", editor::kLowerTemperature}, {"memory-full", editor::kUntilFull},
    {"ring", -1},
};

const char* UntilName(int item) {
  for (const Until& u : kUntils)
    if (u.item == item) return u.name;
  // Also reached by an index that is not in the table, such as the list size that a failed
  // std::find yields in WriteMissionText.
  return "time";
}

constexpr const char* kUnits[4] = {"s", "min", "h", "d"};

bool Quote(std::string& error, const std::string& text) {
  // Always returns false, so a parser can set the message and fail in a single return statement.
  error = text;
  return false;
}

std::string Q(const std::string& s) { return "«" + s + "»"; }

// "10 min", "10min": a number and one unit of the editor's time list.
bool ParseMeasureTime(const std::string& value, EditorEntries& e, std::string& error) {
  // The number stays text and its range is not checked here; a minus sign is let through into it.
  // "10 min" gives NumPEd "10" and TimeUnitCb 1, the position of "min" in kUnits.
  size_t i = 0;
  while (i < value.size() && (std::isdigit(static_cast<unsigned char>(value[i])) || value[i] == '-')) ++i;
  const std::string number = value.substr(0, i);
  const std::string unit = Lower(Trim(value.substr(i)));
  if (number.empty()) return Quote(error, "не задано время измерения " + Q(value) + " (например 10 min)");
  for (int u = 0; u < 4; ++u) {
    if (unit == kUnits[u]) {
      e.NumPEd = number;
      e.TimeUnitCb = u;
      return true;
    }
  }
  return Quote(error, "неизвестная единица времени " + Q(unit) + " (s, min, h, d)");
}

// "1d 2h 0m 30s": the waiting page's four fields; an omitted part is 0.
bool ParseWaitTime(const std::string& value, EditorEntries& e, std::string& error) {
  std::string* fields[4] = {&e.VODayEd, &e.VOHourEd, &e.VOMinuteEd, &e.VOSecondEd};
  const char letters[4] = {'d', 'h', 'm', 's'};
  bool seen[4] = {};
  // fields and letters run in parallel, so the position of a letter picks its field. "2h" alone
  // leaves days, minutes and seconds at "0".
  for (std::string* f : fields) *f = "0";
  size_t i = 0;
  bool any = false;
  while (i < value.size()) {
    if (std::isspace(static_cast<unsigned char>(value[i]))) {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < value.size() && std::isdigit(static_cast<unsigned char>(value[i]))) ++i;
    const std::string number = value.substr(start, i - start);
    while (i < value.size() && std::isspace(static_cast<unsigned char>(value[i]))) ++i;
    // At the end of the text the letter becomes 0, which matches none of the four, so a number
    // without a unit such as "30" is refused. Blanks between number and letter are allowed: "1 d"
    // equals "1d".
    const char letter = i < value.size() ? static_cast<char>(std::tolower(static_cast<unsigned char>(value[i]))) : 0;
    const char* at = std::find(letters, letters + 4, letter);
    if (number.empty() || at == letters + 4)
      return Quote(error, "неверно задано время ожидания " + Q(value) + " (например 1d 2h 0m 30s)");
    const int k = static_cast<int>(at - letters);
    if (seen[k]) return Quote(error, "время ожидания " + Q(value) + ": часть " + letter + " указана дважды");
    seen[k] = true;
    *fields[k] = number;
    any = true;
    ++i;
  }
  if (!any) return Quote(error, "не задано время ожидания (например 1d 2h 0m 30s)");
  return true;
}

struct ChannelEntry {
  std::string name;   // as written, upper case
  std::string value;  // after "=", or empty
  bool hasValue = false;
};

bool ParseChannels(const std::string& text, std::vector<ChannelEntry>& out, std::string& error) {
  if (Trim(text).empty()) return true;
  for (const std::string& item : Split(text, ',')) {
    // Catches a doubled or trailing comma; a wholly blank list was already accepted above as no
    // channels.
    if (item.empty()) return Quote(error, "пустое поле в списке каналов " + Q(text));
    ChannelEntry c;
    const size_t eq = item.find('=');
    std::string name = Trim(item.substr(0, eq));
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    c.name = name;
    // hasValue keeps "LM" apart from "LM=": noValue in MeasureChannels refuses the second although
    // its value is empty.
    if (eq != std::string::npos) {
      c.hasValue = true;
      c.value = Trim(item.substr(eq + 1));
    }
    // Compared after the change to upper case, so "t=1, T=2" counts as a repeat. Later code relies
    // on each name occurring at most once.
    for (const ChannelEntry& prior : out)
      if (prior.name == c.name) return Quote(error, "канал " + c.name + " указан дважды");
    out.push_back(c);
  }
  return true;
}

// Works through the channels in the order written and stops at the first fault, which leaves e
// partly filled. On false the caller must discard the entries.
bool MeasureChannels(const std::vector<ChannelEntry>& channels, const EditorLayout& L, EditorEntries& e,
                     std::string& error) {
  bool gaugeGiven = false;
  for (const ChannelEntry& c : channels) {
    auto needValue = [&] {
      if (c.hasValue && !c.value.empty()) return true;
      error = "для канала " + c.name + " нужен интервал (" + c.name + "=...)";
      return false;
    };
    auto noValue = [&] {
      if (!c.hasValue) return true;
      error = "канал " + c.name + " задаётся без интервала";
      return false;
    };
    auto carried = [&](bool shown) {
      if (shown) return true;
      error = "канал " + c.name + " не поддерживается этим прибором";
      return false;
    };
    if (c.name == "P") {
      if (!needValue()) return false;
      e.ManICb = c.value;
      gaugeGiven = true;
    } else if (c.name == "T") {
      if (!carried(L.term) || !needValue()) return false;
      e.TermCb = true;
      e.TermIEd = c.value;
    } else if (c.name == "STI" || c.name == "RIST" || c.name == "VLAG") {
      // With a noise panel these channels are refused even if their own layout flags are set;
      // NOISE in turn needs that panel.
      const bool shown = !L.noisePanel && (c.name == "STI" ? L.sti : c.name == "RIST" ? L.rist : L.vlag);
      if (!carried(shown) || !needValue()) return false;
      bool& check = c.name == "STI" ? e.StiCb : c.name == "RIST" ? e.RistCb : e.VlagCb;
      std::string& edit = c.name == "STI" ? e.StiIEd : c.name == "RIST" ? e.RistIEd : e.VlagIEd;
      check = true;
      edit = c.value;
    } else if (c.name == "LM" || c.name == "GK" || c.name == "RASH") {
      const bool shown = !L.noisePanel && (c.name == "LM" ? L.lm : c.name == "GK" ? L.gk : L.rashod);
      if (!carried(shown) || !noValue()) return false;
      (c.name == "LM" ? e.LMCb : c.name == "GK" ? e.GKCb : e.RashodCb) = true;
    } else if (c.name == "NOISE") {
      if (!carried(L.noisePanel) || !needValue()) return false;
      // Channel names were raised to upper case by ParseChannels but values were not, so a small p
      // is accepted here.
      const std::string v = c.value == "p" ? "P" : c.value;
      // The position in this array is stored as NoiseICb: "1/2" gives 1 and "P" gives 3.
      const char* values[4] = {"1/4", "1/2", "1", "P"};
      const char** at = std::find_if(values, values + 4, [&](const char* s) { return v == s; });
      if (at == values + 4) {
        error = "неверный режим шумомера " + Q(c.value) + " (1/4, 1/2, 1 или P)";
        return false;
      }
      e.NoiseCb = true;
      e.NoiseICb = static_cast<int>(at - values);
    } else if (c.name == "CHECK") {
      error = "check= задаётся только для ожидания порога";
      return false;
    } else {
      error = "неизвестный канал " + Q(c.name);
      return false;
    }
  }
  if (!gaugeGiven) {
    if (L.gauge) {
      error = "не задан интервал манометра (P=...)";
      return false;
    }
    e.ManICb = "1";  // the hidden gauge box of an instrument without a gauge
  }
  return true;
}

bool HasItem(const std::vector<std::string>& items, const std::string& item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

}  // namespace

// Parses one trimmed instruction line. "measure; time; 10 min; P=30" selects the Measure page and
// the time item and sets NumPEd "10", TimeUnitCb 1 and ManICb "30". e and askedRing are reset once
// the field count is right, so nothing carries over from an earlier line. On false only error is
// meaningful.
bool MissionLineEntries(const std::string& line, const EditorLayout& L, EditorEntries& e, bool& askedRing,
                        std::string& error) {
  const std::vector<std::string> fields = Split(line, ';');
  if (fields.size() < 3 || fields.size() > 4)
    return Quote(error, "ожидается MODE; UNTIL; VALUE; CHANNELS");
  const std::string mode = Lower(fields[0]);
  const std::string untilName = Lower(fields[1]);
  const std::string& value = fields[2];
  const std::string channelsText = fields.size() > 3 ? fields[3] : std::string();

  e = EditorEntries{};
  // A line fills only one of the two pages, so both mode fields get a valid item first.
  e.waitMode = WaitModeItems()[editor::kForTime];
  e.workMode = WorkModeItems()[editor::kUntilFull];
  askedRing = false;

  const Until* until = nullptr;
  for (const Until& u : kUntils)
    if (untilName == u.name) until = &u;
  if (until == nullptr) return Quote(error, "неизвестное условие " + Q(fields[1]));

  std::vector<ChannelEntry> channels;
  if (!ParseChannels(channelsText, channels, error)) return false;

  const bool threshold = until->item == editor::kUpperPressure || until->item == editor::kUpperTemperature ||
                         until->item == editor::kLowerPressure || until->item == editor::kLowerTemperature;
  const bool timed = until->item == editor::kForTime;
  // Only memory-full and ring get here with a value to refuse. Their VALUE field must still be
  // present, but empty.
  if (!threshold && !timed && !Trim(value).empty())
    return Quote(error, "для условия " + std::string(until->name) + " значение не задаётся");
  if ((threshold || timed) && Trim(value).empty())
    return Quote(error, "для условия " + std::string(until->name) + " нужно значение");

  if (mode == "wait") {
    if (!L.waitPage) return Quote(error, "прибор с памятью по кольцу не выполняет ожидание");
    // Has to come before the indexing below, because the ring entry's item is -1.
    if (until->item == editor::kUntilFull || until->item < 0)
      return Quote(error, "условие " + std::string(until->name) + " допустимо только для измерения");
    e.page = EditorPage::Wait;
    e.waitMode = WaitModeItems()[static_cast<size_t>(until->item)];
    if (!HasItem(L.waitItems, e.waitMode))
      return Quote(error, "ожидание " + std::string(until->name) + " не поддерживается этим прибором");
    if (timed) {
      if (!channels.empty()) return Quote(error, "для ожидания по времени каналы не задаются");
      return ParseWaitTime(value, e, error);
    }
    e.WaitPorogEd = value;
    // Repeats were refused by ParseChannels, so the loop accepts at most one check entry. Without
    // one CheckPEd keeps its default.
    for (const ChannelEntry& c : channels) {
      if (c.name != "CHECK" || !c.hasValue || c.value.empty())
        return Quote(error, "для ожидания порога задаётся только check=секунды");
      e.CheckPEd = c.value;
    }
    return true;
  }
  if (mode != "measure") return Quote(error, "неизвестный режим " + Q(fields[0]) + " (measure или wait)");

  e.page = EditorPage::Measure;
  if (until->item < 0) {
    if (!L.ring) return Quote(error, "прибор не работает с памятью по кольцу");
    askedRing = true;
  } else {
    e.workMode = WorkModeItems()[static_cast<size_t>(until->item)];
    // An instrument with ring memory skips the list check, so its lines may name another
    // condition; askedRing then stays false and shows the caller that the ring was not asked for.
    if (!L.ring && !HasItem(L.workItems, e.workMode))
      return Quote(error, "измерение " + std::string(until->name) + " не поддерживается этим прибором");
  }
  if (threshold) e.PorogEd = value;
  if (timed && !ParseMeasureTime(value, e, error)) return false;
  return MeasureChannels(channels, L, e, error);
}

MissionLoad ReadMissionText(const std::string& text, const InstrumentId& id) {
  MissionLoad out;
  const EditorLayout layout = MakeEditorLayout(id);
  const int capacity = InstructionCapacity(id);
  std::string body = text;
  if (body.rfind("\xEF\xBB\xBF", 0) == 0) body.erase(0, 3);  // a byte-order mark
  bool header = false;
  int number = 0;
  size_t from = 0;
  auto fail = [&](int line, const std::string& why) {
    MissionLoad bad;
    bad.line = line;
    bad.error = line > 0 ? "Строка " + std::to_string(line) + ": " + why : why;
    return bad;
  };
  // from is set to size + 1 after the last line, which ends the loop. A text ending in a line
  // break gives one more empty line, which is skipped, and an empty text makes one pass and then
  // fails for lack of a header.
  while (from <= body.size()) {
    const size_t end = body.find('\n', from);
    std::string line = body.substr(from, end == std::string::npos ? std::string::npos : end - from);
    from = end == std::string::npos ? body.size() + 1 : end + 1;
    // Counts blank lines and comments too, so the number in a message matches what a text editor
    // shows.
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string t = Trim(line);
    if (t.empty() || t[0] == '#') continue;
    if (!header) {
      const std::vector<std::string> words = Split(t, ' ');
      // Tested before the general header check, so a list with another version number is reported
      // as such and not as a foreign file. The 12 skipped characters are the keyword itself.
      if (words.size() >= 2 && words[0] == "quorvel-plan" && Trim(t.substr(12)) != "1")
        return fail(number, "версия " + Q(Trim(t.substr(12))) + " формата списка не поддерживается");
      if (Lower(t) != kMissionHeader)
        return fail(number, std::string("файл не является списком инструкций (первая строка: ") + kMissionHeader + ")");
      header = true;
      continue;
    }
    EditorEntries entries;
    bool ring = false;
    std::string error;
    if (!MissionLineEntries(t, layout, entries, ring, error)) return fail(number, error);
    const EditorOutcome built = ApplyEditor(entries, id, layout);
    if (built.kind != EditorOutcome::Accepted) return fail(number, built.message.text);
    // Tested before the push, so exactly capacity instructions fit and the next one is refused.
    if (static_cast<int>(out.list.size()) >= capacity)
      return fail(number, "прибор принимает не более " + std::to_string(capacity) + " инструкций");
    out.list.push_back(built.record);
    // Kept parallel to out.list: entry i tells whether instruction i asked for the ring.
    out.askedRing.push_back(ring);
  }
  if (!header) return fail(0, std::string("В файле нет списка инструкций (нет строки ") + kMissionHeader + ")");
  out.ok = true;
  return out;
}

MissionLoad ReadMissionFile(const std::string& path, const InstrumentId& id) {
  const calib::FileBytes file = calib::ReadWholeFile(path);
  if (file.error != 0) {
    MissionLoad bad;
    bad.error = LastErrorMsg("Не удалось прочитать файл " + path, file.systemCode).Message();
    return bad;
  }
  return ReadMissionText(file.bytes, id);
}

// Writes the syntax that ReadMissionText accepts, header included. Fields the instrument's layout
// does not offer are left out, since MeasureChannels would refuse them when the text is read back.
std::string WriteMissionText(const std::vector<InstructionRecord>& list, const InstrumentId& id) {
  const EditorLayout L = MakeEditorLayout(id);
  std::string text = std::string(kMissionHeader) + "\n# MODE; UNTIL; VALUE; CHANNELS\n";
  for (const InstructionRecord& rec : list) {
    const EditorEntries e = LoadEditor(rec, L);
    std::string mode, until, value, channels;
    auto add = [&](const std::string& item) { channels += (channels.empty() ? "" : ", ") + item; };
    if (e.page == EditorPage::Wait && L.waitPage) {
      mode = "wait";
      const auto& items = WaitModeItems();
      // The position in the full item list is the same number that kUntils stores, which lets
      // UntilName turn it back into the keyword.
      const int item = static_cast<int>(std::find(items.begin(), items.end(), e.waitMode) - items.begin());
      until = UntilName(item);
      if (item == editor::kForTime) {
        // Writes all four parts, zeros included, for example "1d 2h 0m 30s", which ParseWaitTime
        // splits back into the same fields.
        value = e.VODayEd + "d " + e.VOHourEd + "h " + e.VOMinuteEd + "m " + e.VOSecondEd + "s";
      } else {
        value = e.WaitPorogEd;
        add("check=" + e.CheckPEd);
      }
    } else {
      mode = "measure";
      const auto& items = WorkModeItems();
      const int item = static_cast<int>(std::find(items.begin(), items.end(), e.workMode) - items.begin());
      // On a ring instrument the keyword is ring whatever workMode holds, and the value stays
      // empty because memory-full and ring take none.
      until = L.ring ? "ring" : UntilName(item);
      if (!L.ring && item == editor::kForTime) value = e.NumPEd + " " + kUnits[std::clamp(e.TimeUnitCb, 0, 3)];
      if (!L.ring && until != "time" && until != "memory-full") value = e.PorogEd;
      add("P=" + e.ManICb);
      if (e.TermCb) add("T=" + e.TermIEd);
      if (L.noisePanel) {
        if (e.NoiseCb) add(std::string("NOISE=") + (e.NoiseICb == editor::kNoiseAsGauge ? "P" : NoiseItems()[static_cast<size_t>(std::clamp(e.NoiseICb, 0, 3))]));
      } else {
        if (e.StiCb) add("STI=" + e.StiIEd);
        if (e.RistCb) add("RIST=" + e.RistIEd);
        if (e.VlagCb) add("VLAG=" + e.VlagIEd);
        if (e.LMCb) add("LM");
        if (e.GKCb) add("GK");
        if (e.RashodCb) add("RASH");
      }
    }
    // An empty value still gets its separator, so "measure; ring; ; P=1" splits into four fields
    // with the channels in the last. A timed wait has no channels and ends after three, which is
    // the minimum the parser accepts.
    text += mode + "; " + until + "; " + value + (channels.empty() ? "" : "; " + channels) + "\n";
  }
  return text;
}

bool WriteMissionFile(const std::string& path, const std::string& text, std::string* error) {
  try {
    // Going through u8string makes the library read the path as UTF-8 instead of the system's
    // narrow encoding, which matters for non-Latin file names on Windows. Only LastErrorMsg
    // becomes a false result here; other exceptions pass to the caller.
    ReplaceFileAtomically(std::filesystem::path(std::u8string(path.begin(), path.end())), text);
    return true;
  } catch (const LastErrorMsg& e) {
    if (error) *error = "Не удалось записать файл " + path + "\n" + e.Message();
    return false;
  }
}

}  // namespace qv
