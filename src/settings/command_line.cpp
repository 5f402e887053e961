#include <charconv>
#include <limits>

#include "settings/settings.h"

namespace qv {
namespace {

// The decimal number at the start of s (after blanks); a comma counts as the
// decimal point too. 0 when there is none.
double LeadingNumber(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  std::string token;
  for (char c : s) {
    if (c == ' ' || c == '\t') break;
    token += (c == ',') ? '.' : c;
  }
  double v = 0.0;
  const char* first = token.data();
  if (!token.empty() && token.front() == '+') ++first;
  const auto r = std::from_chars(first, token.data() + token.size(), v);
  if (r.ec != std::errc()) return 0.0;
  return v;
}

}  // namespace

std::string CommandTail(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

void ApplyCommandLine(CXQVLparams& params, std::string_view tail, Notifier& notifier) {
  if (tail.empty() || tail.front() != '-') return;
  for (size_t pos = 1; pos <= 3 && pos < tail.size(); ++pos) {
    switch (tail[pos]) {
      case 'r':
        params.RawCodes = true;
        break;
      case 't':
        params.ExtStatus = true;
        break;
      case 'g':
        params.DepthDump = true;
        break;
      case 'k': {
        const size_t blank = tail.find(' ', pos + 1);
        double k = blank == std::string_view::npos ? 1.0 : LeadingNumber(tail.substr(blank + 1));
        // A factor that reads as 0 means "no correction"; so does one that
        // is negative or not finite, which no clock can have.
        if (!(k > 0.0) || !(k <= std::numeric_limits<float>::max())) k = 1.0;
        params.ClockK = static_cast<float>(k);
        break;
      }
      case '?':
      case 'h': {
        MessageRequest r;
        r.caption = "Информация";
        r.text = kCommandLineHelp;
        r.icon = MsgIcon::Information;
        notifier.Message(r);
        return;
      }
      default:
        break;
    }
  }
}

std::unique_ptr<CXQVLparams> LoadStartupSettings(RegistryStore& store, const StartupContext& ctx,
                                                 std::string_view commandTail, Notifier& notifier) {
  auto params = ReadSettings(store, ctx, notifier);
  if (params) ApplyCommandLine(*params, commandTail, notifier);
  return params;
}

}  // namespace qv
