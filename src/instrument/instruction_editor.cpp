/*
 * Converts between stored instructions and the texts and check marks of the instruction editor. A
 * layout is made from the instrument's characteristics, LoadEditor fills the entries from an
 * instruction, and ApplyEditor parses the entries, hands them to the instruction builder and
 * returns an acceptance, a refusal or a question. The mode travels as Russian text: parsing and
 * panel choice search it for words such as "порог" and "времени", so the wording of the list items
 * is part of the logic. Loading and applying should use the layout made for the same instrument,
 * since it decides which lists, pages and channels count.
 */
#include "instrument/instruction_editor.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "common/text.h"

namespace qv {

// The blanks belong to the captions. ModeName adds one more, so a mode name has two blanks before
// its item.
const char* const kWaitPageCaption = " Ожидание ";
const char* const kMeasurePageCaption = " Измерение ";

namespace {

constexpr const char* kBadThreshold = "Неправильно задано значение порога!";
constexpr const char* kBadNumber = "Неверно задано время или интервал измерения";
constexpr const char* kWaitTooLong = "Период ожидания не должен превышать 1 года";
constexpr const char* kNoChannel = "Должен быть выбран хотя бы один канал для региcтрации";  // Latin "c"
constexpr const char* kIntervalNotPositive = "Интервал измерения должен быть больше 0";
constexpr const char* kFractionRefused = "Измерения с таким интервалом не могут выполняться в этом приборе";
constexpr const char* kNoiseTooSlow =
    "Интервал измерения по каналу Шумомера не может быть больше интервала измерения по каналу Манометра";
constexpr const char* kFastGaugeNotice =
    "При регистрации с таким интервалом точность измерения в канале Манометра уменьшается более, чем в 100 раз";

// The limit is inclusive: 366 days pass, 367 are refused.
constexpr int kMaxWaitDays = 366;
constexpr long long kMaxPoints = 65535;
// Indexed by editor::kSeconds to editor::kDays, in the order of TimeUnitItems().
constexpr long long kUnitSeconds[4] = {1, 60, 3600, 86400};

bool Has(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

// The channel check boxes: the channel-set bit, whether the instrument's
// characteristics show the box, and the box.
struct ChannelControl {
  uint16_t bit;
  bool EditorLayout::*shown;
  bool EditorEntries::*checked;
};
constexpr uint16_t kThermometerBit = 0x0002, kNoiseBit = 0x1000;
// One table serves the layout, the loading and the applying of third-model channels, so a bit and
// its box are paired in one place. The noise meter's visibility flag is the whole panel.
constexpr ChannelControl kChannelControls[] = {
    {kThermometerBit, &EditorLayout::term, &EditorEntries::TermCb},
    {0x0004, &EditorLayout::sti, &EditorEntries::StiCb},
    {0x0008, &EditorLayout::rist, &EditorEntries::RistCb},
    {0x0010, &EditorLayout::vlag, &EditorEntries::VlagCb},
    {kNoiseBit, &EditorLayout::noisePanel, &EditorEntries::NoiseCb},
    {0x2000, &EditorLayout::lm, &EditorEntries::LMCb},
    {0x4000, &EditorLayout::gk, &EditorEntries::GKCb},
    {0x8000, &EditorLayout::rashod, &EditorEntries::RashodCb},
};

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

// A whole number, optionally signed, with blanks around it.
bool ParseInt(const std::string& text, long long& out) {
  const std::string t = Trim(text);
  if (t.empty()) return false;
  // A sign with no digits after it is refused.
  size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  if (i == t.size()) return false;
  // Digits are checked by hand because strtoll would accept "12abc" as 12.
  for (size_t j = i; j < t.size(); ++j)
    if (t[j] < '0' || t[j] > '9') return false;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would refuse
  // a good number.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(t.c_str(), &end, 10);
  if (errno == ERANGE) return false;
  // Written only on success; on failure the caller's variable keeps its earlier value.
  out = v;
  return true;
}

// A real number; a decimal comma is taken as the point.
bool ParseReal(const std::string& text, double& out) {
  std::string t = Trim(text);
  std::replace(t.begin(), t.end(), ',', '.');
  if (t.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(t.c_str(), &end);
  // Refuses text left after the number, and also "inf" and "nan", which strtod itself accepts.
  if (end == t.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// Builds a message that keeps the editor open. ApplyEditor also starts from it for a builder's
// question and then changes the kind, icon and buttons.
EditorOutcome Refuse(const std::string& caption, const std::string& text, MsgIcon icon = MsgIcon::Warning) {
  EditorOutcome o;
  o.kind = EditorOutcome::Refused;
  o.hasMessage = true;
  o.message.caption = caption;
  o.message.text = text;
  o.message.icon = icon;
  return o;
}

EditorOutcome Error(const std::string& text) { return Refuse("Ошибка", text); }

// The index refers to the full list, while the offered list may be shorter. Without a gauge, an
// instruction with a pressure threshold falls back to the first offered item. An empty offered
// list yields the wanted text itself. The index must lie within the full list.
std::string ItemOrFirst(const std::vector<std::string>& items, int fullIndex, const std::vector<std::string>& full) {
  const std::string& wanted = full[static_cast<size_t>(fullIndex)];
  if (std::find(items.begin(), items.end(), wanted) != items.end() || items.empty()) return wanted;
  return items.front();
}

// The temperature flag wins if both threshold flags are set, and pressure is the answer if neither
// is. The result fits both the waiting and the measuring list, whose first five items have the
// same order. Second-model flags are passed through here too.
int ThresholdItem(uint8_t flags) {
  const bool upper = flags & instr::kUpper;
  if (flags & instr::kTemperatureThreshold) return upper ? editor::kUpperTemperature : editor::kLowerTemperature;
  return upper ? editor::kUpperPressure : editor::kLowerPressure;
}

// A duration into NumPEd and TimeUnitCb: the largest of сут., ч., мин. that
// divides it exactly, else seconds.
void PutDuration(EditorEntries& e, long long seconds) {
  int unit = editor::kSeconds;
  // 7200 seconds become 2 hours and 5400 become 90 minutes. Zero divides by everything, so it is
  // shown as 0 days.
  for (int u = editor::kDays; u > editor::kSeconds; --u) {
    if (seconds % kUnitSeconds[u] == 0) {
      unit = u;
      break;
    }
  }
  e.TimeUnitCb = unit;
  e.NumPEd = std::to_string(seconds / kUnitSeconds[unit]);
}

// The inverse of WaitSeconds: 90061 seconds become 1 day, 1 hour, 1 minute and 1 second.
void PutWaitTime(EditorEntries& e, long long seconds) {
  e.VODayEd = std::to_string(seconds / 86400);
  e.VOHourEd = std::to_string(seconds % 86400 / 3600);
  e.VOMinuteEd = std::to_string(seconds % 3600 / 60);
  e.VOSecondEd = std::to_string(seconds % 60);
}

// A high byte of 0xFF marks a fraction of a second; the low byte then holds its power of two less
// one, so 0xFF00 is 1/2 and 0xFF01 is 1/4.
bool Fractional(uint16_t period) { return (period & 0xFF00) == 0xFF00; }

std::string GaugeText(uint16_t period, const EditorLayout& layout) {
  if (!Fractional(period)) return std::to_string(period);
  // List item 0 is the whole second, hence the shift by one: 0xFF01 selects item 2, "1/4".
  const size_t item = static_cast<size_t>(period & 0xFF) + 1;
  if (item < layout.gaugeItems.size()) return layout.gaugeItems[item];
  // A fraction beyond the instrument's list is still spelled out from the period, so it is not
  // lost on loading.
  return "1/" + std::to_string(1LL << ((period + 1) % 32));
}

// The waiting page's timed entries in seconds, or the message that refuses them.
bool WaitSeconds(const EditorEntries& e, long long& total, EditorOutcome& refused) {
  long long d = 0, h = 0, m = 0, s = 0;
  // An empty days field counts as 0, whereas empty hours, minutes or seconds are refused below.
  if (!Trim(e.VODayEd).empty() && !ParseInt(e.VODayEd, d)) {
    refused = Error(kBadNumber);
    return false;
  }
  if (!ParseInt(e.VOHourEd, h) || !ParseInt(e.VOMinuteEd, m) || !ParseInt(e.VOSecondEd, s)) {
    refused = Error(kBadNumber);
    return false;
  }
  if (d > kMaxWaitDays) {
    refused = Error(kWaitTooLong);
    return false;
  }
  // Each field is bounded by its own parse; a sum past 63 bits is not a time anyone types.
  total = d * 86400 + h * 3600 + m * 60 + s;
  return true;
}

}  // namespace

// The order must match the editor:: indices. The words "порога", "давл" and "времени" are searched
// for elsewhere, so rewording an item can change which panel it opens and how it is applied.
const std::vector<std::string>& WaitModeItems() {
  static const std::vector<std::string> items = {"верхнего порога давления", "верхнего порога температуры",
                                                 "в течение заданного времени", "нижнего порога давления",
                                                 "нижнего порога температуры"};
  return items;
}

// The first five items run parallel to the waiting list. The last contains neither "порог" nor
// "времени", so it needs no value from the user.
const std::vector<std::string>& WorkModeItems() {
  static const std::vector<std::string> items = {"до верхнего порога давления", "до верхнего порога темп-ры",
                                                 "в течение заданного времени", "до нижнего порога давления",
                                                 "до нижнего порога темп-ры",   "до заполнения памяти"};
  return items;
}

const std::vector<std::string>& TimeUnitItems() {
  static const std::vector<std::string> items = {"сек.", "мин.", "ч.", "сут."};
  return items;
}

// The index plus one is the noise mode; "как манометр" gives 4, which modulo 4 is mode 0.
const std::vector<std::string>& NoiseItems() {
  static const std::vector<std::string> items = {"1/4", "1/2", "1", "как манометр"};
  return items;
}

// Picks the Russian plural: 2 to 4 take "раза", other endings "раз". The reductions leave 11 to 20
// intact, so 22 and 122 reduce to 2 and get "раза", while 12 and 112 reduce to 12 and get "раз".
std::string IncreaseIntervalText(long long k) {
  long long n = k;
  if (n > 100) n %= 100;
  if (n > 20) n %= 10;
  std::string text =
      "Чтобы прибор мог измерять в течение заданного времени, надо увеличить интервал регистрации канала манометра "
      "в " +
      std::to_string(k) + " раз";
  if (n >= 2 && n <= 4) text += "а";
  return text;
}

EditorLayout MakeEditorLayout(const InstrumentId& id) {
  EditorLayout L;
  L.waitItems = WaitModeItems();
  L.workItems = WorkModeItems();
  if (id.memoryMode == kMemoryFastGauge) {
    L.gaugeItems.push_back("1");
    // The list ends at 1/2^(ext43 + 1), the same limit ApplyEditor enforces: ext43 = 2 offers "1",
    // "1/2", "1/4" and "1/8". The bound on k keeps the list finite for large values.
    for (int k = 1; k <= id.ext43 + 1 && k < 31; ++k) L.gaugeItems.push_back("1/" + std::to_string(1LL << k));
  }
  const uint16_t ch = id.channels;
  for (const ChannelControl& c : kChannelControls) L.*c.shown = ch & c.bit;
  L.oneSecondLabel = L.lm || L.gk || L.rashod;
  // Channel bit 0 is the gauge. Without it the threshold modes are withdrawn, leaving a timed
  // wait, and a measurement that is timed or runs until memory is full.
  if (id.version > 3 && !(ch & 0x0001)) {
    L.gauge = false;
    L.waitItems = {WaitModeItems()[editor::kForTime]};
    L.workItems = {WorkModeItems()[editor::kForTime], WorkModeItems()[editor::kUntilFull]};
  }
  if (id.memoryMode == kMemoryRing) {
    // ModeName and ApplyEditor both test waitPage, so with ring memory the entries count as a
    // measurement even if the page field says Wait.
    L.ring = true;
    L.waitPage = false;
  }
  return L;
}

// The second model offers the full mode lists and leaves gaugeItems empty, so the interval is
// typed freely. The extra channels appear together or not at all, depending on the complex flag.
EditorLayout MakeEditorLayout(const SecondModelId& id) {
  EditorLayout L;
  L.secondModel = true;
  L.complexTool = id.complex;
  L.waitItems = WaitModeItems();
  L.workItems = WorkModeItems();
  L.term = L.lm = L.gk = L.rashod = L.oneSecondLabel = id.complex;
  return L;
}

// The returned text is what ApplyEditor searches for the mode and passes to the instruction
// builders.
std::string EditorEntries::ModeName(const EditorLayout& layout) const {
  const bool wait = page == EditorPage::Wait && layout.waitPage;
  return std::string(wait ? kWaitPageCaption : kMeasurePageCaption) + " " + (wait ? waitMode : workMode);
}

ModeView WaitModeView(const std::string& item) {
  ModeView v;
  if (Has(item, "порога")) {
    v.threshold = true;
    const bool pressure = Has(item, "давл");
    v.unit = pressure ? "МПа" : "°C";
    v.defaultThreshold = pressure ? "5" : "50";
  } else {
    // On the waiting page an item that is no threshold is taken as timed.
    v.time = true;
  }
  return v;
}

// Narrows the waiting rule, because a measurement can also run until memory is full; that item
// shows neither panel.
ModeView MeasureModeView(const std::string& item) {
  ModeView v = WaitModeView(item);
  v.time = !v.threshold && Has(item, "времени");
  return v;
}

// Works on the current page alone and leaves typed text as it is. A field holding just blanks
// counts as empty.
void ApplyModeDefaults(EditorEntries& e) {
  if (e.page == EditorPage::Wait) {
    const ModeView v = WaitModeView(e.waitMode);
    if (v.threshold && Trim(e.WaitPorogEd).empty()) e.WaitPorogEd = v.defaultThreshold;
  } else {
    const ModeView v = MeasureModeView(e.workMode);
    if (v.threshold && Trim(e.PorogEd).empty()) e.PorogEd = v.defaultThreshold;
  }
}

EditorEntries LoadEditor(const InstructionRecord& rec, const EditorLayout& L) {
  EditorEntries e;
  e.waitMode = ItemOrFirst(L.waitItems, editor::kForTime, WaitModeItems());
  e.workMode = ItemOrFirst(L.workItems, editor::kUntilFull, WorkModeItems());
  // Shared by the ring and measuring branches. A waiting instruction skips it, so its channel
  // boxes keep their unchecked defaults.
  const auto channels = [&] {
    for (const ChannelControl& c : kChannelControls) e.*c.checked = rec.channelSet & c.bit;
    e.RashodCb = e.RashodCb && L.rashod;  // a hidden Расходомер is unchecked
    e.TermIEd = e.TermCb ? std::to_string(rec.params[0]) : "1";
    e.StiIEd = e.StiCb ? std::to_string(rec.params[1]) : "1";
    e.RistIEd = e.RistCb ? std::to_string(rec.params[2]) : "1";
    e.VlagIEd = e.VlagCb ? std::to_string(rec.params[3]) : "1";
    if (!e.NoiseCb) {
      e.NoiseICb = editor::kNoiseHalf;
    } else {
      // The inverse of NoiseICb + 1 in ApplyEditor: modes 1 to 3 become items 0 to 2, and mode 0
      // becomes the last item.
      const int mode = rec.param13 % 4;
      e.NoiseICb = mode == 0 ? editor::kNoiseAsGauge : mode - 1;
    }
    e.ManICb = GaugeText(rec.period, L);
  };

  // Must come first: the empty mark 0xFF has every bit set and would otherwise be read as a
  // waiting instruction.
  if (rec.flags == instr::kEmpty) {
    e.page = EditorPage::Measure;
    e.ManICb = L.gauge ? "6" : "1";
    return e;
  }
  if (L.ring) {
    e.page = EditorPage::Measure;
    channels();
    return e;
  }
  if (rec.flags & instr::kWaiting) {
    e.page = EditorPage::Wait;
    // For a threshold, value is the limit and period the interval between checks. For a timed wait
    // their product is the duration, so value 600 with period 60 loads as 10 hours.
    if (rec.flags & (instr::kTemperatureThreshold | instr::kPressureThreshold)) {
      e.waitMode = ItemOrFirst(L.waitItems, ThresholdItem(rec.flags), WaitModeItems());
      e.WaitPorogEd = std::to_string(rec.value);
      e.CheckPEd = std::to_string(rec.period);
    } else {
      e.waitMode = ItemOrFirst(L.waitItems, editor::kForTime, WaitModeItems());
      PutWaitTime(e, static_cast<long long>(rec.value) * rec.period);
    }
    ApplyModeDefaults(e);
    return e;
  }
  e.page = EditorPage::Measure;
  channels();
  // Until-full is tested before the thresholds, so it wins if both are flagged.
  if (rec.flags & instr::kUntilFull) {
    e.workMode = ItemOrFirst(L.workItems, editor::kUntilFull, WorkModeItems());
  } else if (rec.flags & (instr::kTemperatureThreshold | instr::kPressureThreshold)) {
    e.workMode = ItemOrFirst(L.workItems, ThresholdItem(rec.flags), WorkModeItems());
    e.PorogEd = std::to_string(rec.value);
  } else {
    e.workMode = ItemOrFirst(L.workItems, editor::kForTime, WorkModeItems());
    // With a fractional period the value counts whole seconds, as ApplyEditor writes it; otherwise
    // it counts points of one period each.
    const long long per = Fractional(rec.period) ? 1 : rec.period;
    PutDuration(e, static_cast<long long>(rec.value) * per);
  }
  ApplyModeDefaults(e);
  return e;
}

// Offers the full lists, so items are taken by index without the fallback of the third model. The
// flag bits are tested in order: 0x80 for waiting, then 0x02 for until full, then 0x60 for a
// threshold; a measurement with none of these is timed.
EditorEntries LoadEditor(const SecondModelInstruction& ins, const EditorLayout& L) {
  EditorEntries e;
  e.waitMode = WaitModeItems()[editor::kForTime];
  e.workMode = WorkModeItems()[editor::kUntilFull];
  // Unlike the third model, an empty instruction opens the waiting page, with a timed wait of zero
  // length.
  if (ins.flags == 0xFF) {
    e.page = EditorPage::Wait;
    return e;
  }
  const long long i = SecondModelInterval(ins);
  const bool threshold = ins.flags & 0x60;
  const int thresholdItem = ThresholdItem(ins.flags);
  if (ins.flags & 0x80) {
    e.page = EditorPage::Wait;
    if (threshold) {
      e.waitMode = WaitModeItems()[static_cast<size_t>(thresholdItem)];
      e.WaitPorogEd = std::to_string(ins.value);
      e.CheckPEd = std::to_string(i);
    } else {
      PutWaitTime(e, i * ins.value);
    }
    ApplyModeDefaults(e);
    return e;
  }
  e.page = EditorPage::Measure;
  e.ManICb = std::to_string(i);
  if (ins.flags & 0x02) {
    e.workMode = WorkModeItems()[editor::kUntilFull];
  } else if (threshold) {
    e.workMode = WorkModeItems()[static_cast<size_t>(thresholdItem)];
    e.PorogEd = std::to_string(ins.value);
  } else {
    e.workMode = WorkModeItems()[editor::kForTime];
    PutDuration(e, static_cast<long long>(ins.value) * i);
  }
  e.GKCb = ins.channels & second::kGk;
  e.RashodCb = ins.channels & second::kFlowmeter;
  e.TermCb = ins.channels & second::kThermometer;
  e.LMCb = ins.channels & second::kLocator;
  e.TermIEd = "1";
  // The low 14 bits of the period hold the interval in 1/64 units, so 96 is shown as "1.5". This
  // applies when the thermometer or locator runs without ГК and Расходомер; otherwise the edit
  // shows "1".
  if (!e.GKCb && !e.RashodCb && (e.TermCb || e.LMCb)) e.TermIEd = Format("%.4g", (ins.period & 0x3FFF) / 64.0);
  ApplyModeDefaults(e);
  return e;
}

EditorOutcome ApplyEditor(const EditorEntries& e, const InstrumentId& id, const EditorLayout& L) {
  const std::string mode = e.ModeName(L);
  const bool wait = e.page == EditorPage::Wait && L.waitPage;
  const bool ring = L.ring;

  long long threshold = 0;
  // Read before anything else, because both pages may need it. Ring memory has no threshold entry
  // and skips this.
  if (Has(mode, "порог") && !ring && !ParseInt(wait ? e.WaitPorogEd : e.PorogEd, threshold))
    return Error(kBadThreshold);

  // The thermometer always counts; with a noise meter only it, otherwise the
  // other channels.
  uint16_t channelSet = L.gauge ? 0x0001 : 0;
  // The equality drops boxes that do not belong to the visible panel: with the noise panel a
  // checked ГК is ignored, without it a checked noise meter is.
  for (const ChannelControl& c : kChannelControls)
    if (e.*c.checked && (c.bit == kThermometerBit || L.noisePanel == (c.bit == kNoiseBit))) channelSet |= c.bit;

  // The meaning depends on the mode: a threshold, the seconds of a wait, or the number of points
  // of a timed measurement. It stays 0 for until full.
  long long value = 0;
  int interval = 1;
  std::array<int, 4> intervals{1, 1, 1, 1};  // thermometer, СТИ, resistivity, moisture
  int noiseMode = 0;
  if (wait) {
    if (Has(mode, "времени")) {
      EditorOutcome refused;
      if (!WaitSeconds(e, value, refused)) return refused;
      interval = 1;
    } else {
      value = threshold;
      long long check = 0;
      // An unreadable check interval becomes 30, the editor's default, and is not refused. The
      // clamp makes the cast to int well defined and still leaves negative entries recognisable as
      // -1.
      interval = ParseInt(e.CheckPEd, check) ? static_cast<int>(std::clamp<long long>(check, -1, 1 << 30)) : 30;
    }
  } else {
    const std::string gauge = Trim(e.ManICb);
    const bool fraction = gauge.find('/') != std::string::npos;
    long long seconds = 0;
    if (!fraction) {
      if (!ParseInt(gauge, seconds)) return Error(kBadNumber);
      if (seconds < 1) return Error(kIntervalNotPositive);
      interval = static_cast<int>(std::min<long long>(seconds, 1 << 30));
    }
    long long v = 0;
    auto channelInterval = [&](bool checked, const std::string& text, int& out) {
      // The text of an unchecked channel is not read, so a bad entry there cannot block OK, and
      // its interval stays 1.
      if (!checked) return true;
      if (!ParseInt(text, v)) return false;
      out = static_cast<int>(std::clamp<long long>(v, -1, 1 << 30));
      return true;
    };
    if (!channelInterval(e.TermCb, e.TermIEd, intervals[0])) return Error(kBadNumber);
    if (L.noisePanel) {
      if (e.NoiseCb) noiseMode = e.NoiseICb + 1;
    } else if (!channelInterval(e.RistCb, e.RistIEd, intervals[2]) || !channelInterval(e.VlagCb, e.VlagIEd, intervals[3]) ||
               !channelInterval(e.StiCb, e.StiIEd, intervals[1])) {
      return Error(kBadNumber);
    }
    // Can only happen without a gauge, since a gauge sets bit 0 above.
    if (channelSet == 0) return Error(kNoChannel);

    if (fraction) {
      // "1/N": only a fast gauge, and N at most 2^(ext43 + 1).
      const size_t slash = gauge.find('/');
      long long one = 0, n = 0;
      if (!ParseInt(gauge.substr(0, slash), one) || one != 1 || !ParseInt(gauge.substr(slash + 1), n))
        return Error(kBadNumber);
      // The cap of 40 keeps the shift within 64 bits. With ext43 = 2 the limit is 8, so "1/8"
      // passes, "1/16" is too fine and "1/3" fails the power-of-two test.
      const long long limit = 1LL << std::min(id.ext43 + 1, 40);
      if (id.memoryMode != kMemoryFastGauge || n < 1 || n > limit || (n & (n - 1)) != 0)
        return Error(kFractionRefused);
      int log2 = 0;
      while ((1LL << log2) < n) ++log2;
      // Zero and negative intervals stand for fractions: 1/2 becomes 0, 1/4 becomes -1 and 1/8
      // becomes -2. "1/1" becomes 1, the whole second.
      interval = 1 - log2;
    }

    if (Has(mode, "времени") && !ring) {
      long long count = 0;
      if (!ParseInt(e.NumPEd, count)) return Error(kBadNumber);
      const int unitIndex = std::clamp(e.TimeUnitCb, 0, 3);
      const long long unit = kUnitSeconds[unitIndex];
      // Fractional intervals count as one second here, so value then holds the duration in
      // seconds. Two hours at 6 seconds give 7200 / 6 = 1200 points.
      long long step = std::max(interval, 1);
      const bool noGauge = id.version >= 4 && !(channelSet & 0x0001);
      // Without a gauge, durations in hours or days are not sampled faster than once a minute: an
      // interval below 60 becomes 300 seconds, so 2 hours give 24 points.
      if (noGauge && unitIndex >= editor::kHours && step < 60) step = 300;
      long long points = count * unit / step;
      if (points > kMaxPoints) {
        if (noGauge) {
          // Without a gauge a count that is too large is not refused; the step becomes one hour
          // and the count is capped at 65534.
          points = std::min<long long>(count * unit / 3600, kMaxPoints - 1);
          step = 3600;
        } else {
          // 30 days at 6 seconds are 432000 points; 432000 / 65535 + 1 = 7, so the user is told to
          // make the interval 7 times longer.
          return Error(IncreaseIntervalText(points / kMaxPoints + 1));
        }
      }
      value = points;
      // Stores a step that was enlarged above. A fractional interval must be left alone, since
      // step was only its counting unit.
      if (interval >= 1) interval = static_cast<int>(step);
    } else if (Has(mode, "порог")) {
      value = threshold;
    }
  }

  const InstructionBuild built = BuildInstruction(mode, value, interval, intervals, noiseMode, channelSet, id);
  if (!built.ok) {
    EditorOutcome o = Refuse("Внимание!", built.error);
    // The builder's closing question mark decides between a refusal and a question. The question
    // carries the built record, because answering Yes loads the editor from it.
    if (!built.error.empty() && built.error.back() == '?') {
      o.kind = EditorOutcome::Question;
      o.message.icon = MsgIcon::Question;
      o.message.buttons = MsgButtons::YesNo;
      o.record = built.record;
    }
    return o;
  }

  EditorOutcome o;
  o.kind = EditorOutcome::Accepted;
  o.record = built.record;
  if (!wait) {
    const InstructionRecord& r = built.record;
    // Taken from the built record, not from the typed text. Period 0xFF01 gives 1000 / 4 = 250 ms.
    const double gaugeMs = Fractional(r.period) ? 1000.0 / static_cast<double>(1LL << ((r.period + 1) % 32))
                                                : r.period * 1000.0;
    if (L.noisePanel && e.NoiseCb) {
      // Indexed by noise mode. Slot 0 is a filler, as mode 0 follows the gauge's interval.
      static const double kNoiseMs[4] = {0, 250, 500, 1000};
      const int m = noiseMode % 4;
      const double noiseMs = m == 0 ? gaugeMs : kNoiseMs[m];
      // A gauge at 1/4 second with noise at 1/2 is refused, since 500 exceeds 250.
      if (noiseMs > gaugeMs) return Error(kNoiseTooSlow);
    }
    // The instruction stays accepted and the message is just a notice. Half a second (500 ms) does
    // not trigger it, a quarter does.
    if ((r.channelSet & 0x0001) && gaugeMs <= 499) {
      o.hasMessage = true;
      o.message.caption = "Внимание";
      o.message.text = kFastGaugeNotice;
      o.message.icon = MsgIcon::Information;
    }
  }
  return o;
}

EditorOutcome ApplyEditor(const EditorEntries& e, const SecondModelId& id, const EditorLayout& L) {
  const std::string mode = e.ModeName(L);
  const bool wait = e.page == EditorPage::Wait;

  long long threshold = 0;
  if (Has(mode, "порог") && !ParseInt(wait ? e.WaitPorogEd : e.PorogEd, threshold)) return Error(kBadThreshold);

  uint8_t channels = 0;
  if (e.LMCb) channels |= second::kLocator;
  if (e.TermCb) channels |= second::kThermometer;
  if (e.GKCb) channels |= second::kGk;
  if (e.RashodCb) channels |= second::kFlowmeter;

  // On the waiting page seconds carries the whole wait, with value 0, or the check interval of a
  // threshold. On the measuring page it is the sampling interval.
  long long value = 0, seconds = 1;
  double thermometer = 1;
  if (wait) {
    if (Has(mode, "времени")) {
      EditorOutcome refused;
      if (!WaitSeconds(e, seconds, refused)) return refused;
    } else {
      value = threshold;
      if (!ParseInt(e.CheckPEd, seconds)) seconds = 30;
    }
  } else {
    if (!ParseInt(e.ManICb, seconds)) return Error(kBadNumber);
    // Zero or a negative interval is raised to 1, which also protects the division below.
    seconds = std::max<long long>(seconds, 1);
    if (!ParseReal(e.TermIEd, thermometer)) return Error(kBadNumber);
    if (Has(mode, "времени")) {
      long long count = 0;
      if (!ParseInt(e.NumPEd, count)) return Error(kBadNumber);
      // The division rounds down: one minute at 7 seconds gives 8 points.
      value = count * kUnitSeconds[std::clamp(e.TimeUnitCb, 0, 3)] / seconds;
    } else if (Has(mode, "порог")) {
      value = threshold;
    }
  }

  const SecondModelBuild built = BuildSecondModelInstruction(mode, value, seconds, channels, thermometer, id.complex);
  EditorOutcome o;
  // Set before the result is tested, so that a question also carries the instruction that Yes
  // loads into the editor. For this model a failed build leads to a question, not a refusal.
  o.second = built.instruction;
  if (built.ok()) {
    o.kind = EditorOutcome::Accepted;
    return o;
  }
  o.kind = EditorOutcome::Question;
  o.hasMessage = true;
  o.message.caption = "Внимание!";
  o.message.text = built.error;
  o.message.icon = MsgIcon::Question;
  o.message.buttons = MsgButtons::YesNo;
  return o;
}

}  // namespace qv
