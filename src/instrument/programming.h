#pragma once
// Programming a КВЕР-Б3: the instruction list and the switch-on time go into
// the instrument's instruction area, the area is checked where the instrument
// allows, the clock is set to the computer's and the measurements restart.
//
// The sequence stops the measurements (0xBC), writes the area (format version
// 3 and above: fifteen 16-byte chunks with 0xB6, then reads it back with 0xB3;
// versions 0 to 2: two pages of eight 32-byte parts, 0xEC, 0x20 + 2k and the
// flash write 0xE6), sets the clock (0xD0) and starts the measurements
// (0xBA). Each step gets one repetition; a single failed chunk or part is
// skipped when the next one succeeds, and the comparison with what the
// instrument holds then reports it. The caption shows the progress; Escape
// ends the sequence at the next command and leaves the instrument as the
// completed commands left it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/services.h"
#include "instrument/instrument_context.h"
#include "instrument/third_model.h"

namespace qv {

class CTable;

// What the sequence needs of the window that runs it.
class ProgrammingHost {
 public:
  virtual ~ProgrammingHost() = default;
  // A fresh link: CloseLink, then InitLink without status panels. True when
  // an instrument was identified on the link now in the context.
  virtual bool Reinitialise() = 0;
  // Escape was pressed now or since the last test.
  virtual bool EscapePressed() = 0;
  // The dialog's caption during the sequence, and back.
  virtual void Caption(const std::string& text) = 0;
};

struct ProgrammingResult {
  enum Kind {
    Programmed,     // every step done; the window reads the state again
    Declined,       // a question was answered No (or the list is empty)
    NotIdentified,  // the link set-up found no instrument; the dialog closes with Cancel
    Escaped,        // Escape: ended silently
    Failed,         // a step failed; its message was shown
  };
  Kind kind = Declined;
  std::string message;  // the failure's message
};

// The instruction area written into the instrument: 512 bytes of 0xFF, each
// instruction marked not finished at i × record size, the switch-on time code
// at 224 (format version 3 and above) or at 480 and 496.
std::array<uint8_t, kInstructionAreaSize> BuildInstructionArea(const std::vector<InstructionRecord>& list,
                                                                const InstrumentId& id, const CTable* table,
                                                                uint32_t switchOnCode);

// Instructions the area holds before the switch-on time: the capacity of
// the list dialog for this instrument.
int InstructionCapacity(const InstrumentId& id);

// Step 1: a measurement until memory is full that is not the last asks
// whether to go on. flags: each instruction's flags. False: the user said No.
bool ConfirmMemoryFullOrder(const std::vector<uint8_t>& flags, Notifier& notifier);
// A second-model list is refused with its message.
void RefuseSecondModelProgramming(Notifier& notifier);

// Steps 4 to 14 for a third-model list (step 1 comes first, see above). The
// window's own caption is restored at the end whatever happens.
ProgrammingResult ProgramInstrument(const std::vector<InstructionRecord>& list, const InstrumentId& id,
                                    const CTable* table, InstrumentContext& context, const Services& services,
                                    ProgrammingHost& host, const std::string& caption);

}  // namespace qv
