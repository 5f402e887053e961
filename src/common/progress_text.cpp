#include "common/progress_text.h"

namespace qv {

double PercentOfPanelText(const std::string& text) {
  // Parsed by hand: the C library's number reading follows the locale's
  // decimal sign, the panels always write a point.
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  double value = 0;
  bool digits = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    digits = true;
  }
  if (!digits) return -1;
  if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
    double scale = 0.1;
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10) value += (text[i] - '0') * scale;
  }
  while (i < text.size() && text[i] == ' ') ++i;
  if (i >= text.size() || text[i] != '%') return -1;
  return value > 100.0 ? 100.0 : value;
}

}  // namespace qv
