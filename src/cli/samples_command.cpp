// quorvel samples: every sample of every computed displayable channel as CSV.
#include <charconv>
#include <cstring>
#include <vector>

#include "cli/commands.h"
#include "cli/session.h"
#include "cli/text_output.h"
#include "export/number_text.h"

namespace qv::cli {

int RunSamples(const ParsedArgs& args) {
  Session s;
  s.LoadSettings();
  if (!s.Prepare(args.positional.at(0), CommonSettings::From(args))) return kExitFailure;

  TextSink out;
  std::string error;
  if (!out.Open(args.ValueOr("-o", ""), error)) {
    PrintError(error);
    return kExitFailure;
  }
  out.Write("channel,name,fragment,time_ms,value\n");
  // Lines "position,name,fragment,time,value" gather in one buffer that goes
  // out whenever it is nearly full.
  constexpr size_t kChunk = 1 << 20;
  std::vector<char> buf(kChunk);
  for (int pos = 0; pos < kChannelCount; ++pos) {
    const TChanel* ch = s.ws->channels[pos].get();
    // Positions without a channel or without valid fragments give no lines, not even an empty
    // entry.
    if (ch == nullptr || ch->series.ValidCount() == 0) continue;
    const std::string prefix = std::to_string(pos) + "," + CsvField(ch->text) + ",";
    // The longest line: the prefix, two integers, the value and the separators.
    const size_t longest = prefix.size() + 12 + 21 + kNineDigitTextMax + 3;
    // The channel name has no fixed length, so the buffer grows when it could not hold two of the
    // longest lines. This must stay ahead of the pointers below, since resizing may move the
    // memory.
    if (buf.size() < 2 * longest) buf.resize(2 * longest);
    char* const begin = buf.data();
    // As long as p is below this mark, one more line of the greatest length fits. With 1048576
    // bytes and a longest line of 100, the mark is at offset 1048476.
    char* const flushAt = begin + buf.size() - longest;
    char* p = begin;
    for (int32_t f = 0; f < ch->series.ValidCount(); ++f) {
      const TYTFragment& frag = ch->series[f];
      // The fragment number is converted once here and copied into each of its lines.
      char fragment[16];
      const size_t fragmentLen = static_cast<size_t>(std::to_chars(fragment, fragment + sizeof fragment, f).ptr - fragment);
      for (int32_t i = 0; i < frag.Count(); ++i) {
        std::memcpy(p, prefix.data(), prefix.size());
        p += prefix.size();
        std::memcpy(p, fragment, fragmentLen);
        p += fragmentLen;
        *p++ = ',';
        // 21 characters are enough for any 64-bit integer, whose longest form has 20 with the
        // sign.
        p = std::to_chars(p, p + 21, static_cast<long long>(frag.TimeAt(i))).ptr;
        *p++ = ',';
        p += NineDigitText(frag.ValueAt(i), p);
        *p++ = '\n';
        if (p >= flushAt) {
          out.Write(std::string_view(begin, static_cast<size_t>(p - begin)));
          p = begin;
        }
      }
    }
    // Sends what is left below the mark; the next channel starts again at the beginning of the
    // buffer and would overwrite it.
    out.Write(std::string_view(begin, static_cast<size_t>(p - begin)));
  }
  if (!out.Close(error)) {
    PrintError(error);
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace qv::cli
