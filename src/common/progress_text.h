#pragma once
// The percentage that a status bar's percent panel shows. Every long job
// writes it there as a number followed by "%" ("35 %", "12.3 %"), and clears
// the panel when it has ended; a progress bar beside the panels follows it.
#include <string>

namespace qv {

// The percentage at the start of the text, clamped to 0..100, or a negative
// value when the text is not a percentage (empty, or no "%" after the number).
double PercentOfPanelText(const std::string& text);

}  // namespace qv
