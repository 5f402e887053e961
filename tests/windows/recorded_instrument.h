#pragma once
// The instrument the Windows link tests read: the simulator's sample
// instrument (format version 5) after a run, one finished instruction that
// wrote `pages` pages of records. Shared by the wine-run tests and the native
// peer that serves the instrument on a pseudo-terminal.
#include "sim/instrument_sim.h"

namespace qv::test {

inline sim::InstrumentImage RecordedInstrument(int pages) {
  sim::InstrumentImage img = sim::SampleImage(5, pages);
  img.status[0] = 0x00;        // the first instruction: finished, wrote data
  img.status[512 + 4] = 0x00;  // the instrument is on that instruction
  return img;
}

}  // namespace qv::test
