#pragma once
// The instruction editor ("Настройка инструкции") as data: which controls the
// instrument's characteristics leave visible, the entries loaded from an
// instruction (its show rules), and the instruction its OK builds from the
// entries, or the message that keeps it open. The window only mirrors these
// entries in its controls; the mission files go through the same two
// functions, so a file line and the editor filled alike give the same bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "common/services.h"
#include "instrument/instructions.h"
#include "instrument/second_model.h"
#include "instrument/third_model.h"

namespace qv {

enum class EditorPage { Wait, Measure };

// Page captions (WaitTs, DoTs); the mode name is a caption + " " + an item.
extern const char* const kWaitPageCaption;     // " Ожидание "
extern const char* const kMeasurePageCaption;  // " Измерение "

// The items of the editor's lists in their form order.
const std::vector<std::string>& WaitModeItems();  // WaitVarRg, indices 0..4
const std::vector<std::string>& WorkModeItems();  // WorkVarRg, indices 0..5
const std::vector<std::string>& TimeUnitItems();  // TimeUnitCb: сек., мин., ч., сут.
const std::vector<std::string>& NoiseItems();     // NoiseICb: 1/4, 1/2, 1, как манометр

// Item indices of the full lists.
namespace editor {
constexpr int kUpperPressure = 0, kUpperTemperature = 1, kForTime = 2, kLowerPressure = 3, kLowerTemperature = 4,
              kUntilFull = 5;
constexpr int kSeconds = 0, kMinutes = 1, kHours = 2, kDays = 3;
constexpr int kNoiseQuarter = 0, kNoiseHalf = 1, kNoiseSecond = 2, kNoiseAsGauge = 3;
}  // namespace editor

// What the editor shows for an instrument.
struct EditorLayout {
  bool secondModel = false;
  bool complexTool = false;           // second model: the extra channels
  std::vector<std::string> waitItems;  // WaitVarRg as offered
  std::vector<std::string> workItems;  // WorkVarRg as offered
  std::vector<std::string> gaugeItems; // ManICb's list; empty: free entry
  bool waitPage = true;  // WaitTs offered
  bool ring = false;     // ring memory: WellHeadModeRg instead of WorkVarRg, PorogPnl and TimePnl
  bool gauge = true;     // ManCb, ManICb and their label
  bool term = false;     // TermCb, TermIEd
  bool noisePanel = false;  // NoisePnl (and StdChPnl hidden)
  bool rist = false, vlag = false, sti = false;  // with their interval edits
  bool lm = false, gk = false, rashod = false;
  bool oneSecondLabel = false;  // "1 с" beside ЛМ, ГК, Расходомер
};

EditorLayout MakeEditorLayout(const InstrumentId& id);
EditorLayout MakeEditorLayout(const SecondModelId& id);

// Everything the user can enter, as the controls hold it. The radio groups
// hold their chosen item's text (the lists may be short).
struct EditorEntries {
  EditorPage page = EditorPage::Measure;
  std::string waitMode;  // chosen WaitVarRg item
  std::string workMode;  // chosen WorkVarRg item
  std::string WaitPorogEd, CheckPEd = "30";
  std::string VODayEd = "0", VOHourEd = "0", VOMinuteEd = "0", VOSecondEd = "0";
  std::string PorogEd, NumPEd = "1";
  int TimeUnitCb = editor::kMinutes;
  std::string ManICb;
  bool TermCb = false, NoiseCb = false, RistCb = false, VlagCb = false, StiCb = false;
  bool LMCb = false, GKCb = false, RashodCb = false;
  std::string TermIEd = "1", RistIEd = "1", VlagIEd = "1", StiIEd = "1";
  int NoiseICb = editor::kNoiseHalf;

  // The active page's caption + " " + its chosen item (the ring page reads as
  // a measuring page).
  std::string ModeName(const EditorLayout& layout) const;
};

// Panels that a chosen mode shows.
struct ModeView {
  bool threshold = false;  // WaitPorogPnl + CPIntPnl, or PorogPnl
  bool time = false;       // VOPnl, or TimePnl
  std::string unit;        // "МПа" or "°C" for a threshold
  std::string defaultThreshold;  // put into an empty threshold edit: "5" or "50"
};
ModeView WaitModeView(const std::string& item);
ModeView MeasureModeView(const std::string& item);
// Selecting a mode: an empty threshold edit of the page gets its default.
void ApplyModeDefaults(EditorEntries& entries);

// Show rules: the entries for an instruction (flags 0xFF: none, the editor
// then offers a measurement until memory is full).
EditorEntries LoadEditor(const InstructionRecord& rec, const EditorLayout& layout);
EditorEntries LoadEditor(const SecondModelInstruction& ins, const EditorLayout& layout);

// What OK does with the entries.
struct EditorOutcome {
  enum Kind {
    Accepted,  // close with OK; `message`, if any, is a notice shown first
    Refused,   // show `message`, stay open
    Question,  // ask `message` (Yes/No); Yes loads the editor from the built instruction; stay open
  };
  Kind kind = Refused;
  InstructionRecord record;         // third model
  SecondModelInstruction second;    // second model
  bool hasMessage = false;
  MessageRequest message;
};

EditorOutcome ApplyEditor(const EditorEntries& entries, const InstrumentId& id, const EditorLayout& layout);
EditorOutcome ApplyEditor(const EditorEntries& entries, const SecondModelId& id, const EditorLayout& layout);

// "надо увеличить интервал регистрации канала манометра в k раз(а)".
std::string IncreaseIntervalText(long long k);

}  // namespace qv
