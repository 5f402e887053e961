#pragma once
// Mission files: an instruction list kept as UTF-8 text, so that a crew
// programs many instruments with the same list.
//
//   quorvel-plan 1
//   # MODE; UNTIL; VALUE; CHANNELS
//   measure; time; 10 min; P=1, T=2
//   wait; time; 1d 2h 0m 30s
//   measure; upper-pressure; 5; P=1
//   wait; lower-temperature; 50; check=30
//   measure; memory-full; ; P=1/2, NOISE=1/4
//   measure; ring; ; P=5, T=5
//
// Blank lines and lines starting with # are ignored; blanks around fields are
// free. Each line fills the instruction editor's entries and is built by the
// editor's OK against the instrument's characteristics, so a line and the
// editor filled alike give the same bytes.
#include <string>
#include <vector>

#include "instrument/instruction_editor.h"
#include "instrument/third_model.h"

namespace qv {

constexpr const char* kMissionHeader = "quorvel-plan 1";

struct MissionLoad {
  bool ok = false;
  int line = 0;        // 1-based number of the first bad line (0: the file itself)
  std::string error;   // "Строка N: ..." or the file's own failure
  std::vector<InstructionRecord> list;
  // Per instruction: the line asked for an endless measurement round a ring
  // memory ("ring"). A ring-memory instrument measures endlessly whatever a
  // line asks; the plan check warns about the others.
  std::vector<bool> askedRing;
};

// Reads the text of a mission file for this instrument. Nothing is loaded
// (list empty, ok false) when any line is bad.
MissionLoad ReadMissionText(const std::string& text, const InstrumentId& id);
MissionLoad ReadMissionFile(const std::string& path, const InstrumentId& id);

// The list in the file's form: each instruction as the editor would show it.
std::string WriteMissionText(const std::vector<InstructionRecord>& list, const InstrumentId& id);
// Writes the text to a temporary file beside `path` and renames it over;
// false with the system's message in *error.
bool WriteMissionFile(const std::string& path, const std::string& text, std::string* error);

// One line's entries (without its number), for tests and the editor's use.
bool MissionLineEntries(const std::string& line, const EditorLayout& layout, EditorEntries& entries,
                        bool& askedRing, std::string& error);

}  // namespace qv
