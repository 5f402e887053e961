// quorvel las: the LAS 2.0 file as the export dialog writes it.
#include "cli/commands.h"
#include "cli/outputs.h"

#include <algorithm>

namespace qv::cli {

bool ReadInterval(const ParsedArgs& args, int64_t& from, int64_t& to);

int RunLas(const ParsedArgs& args) {
  LasRequest r;
  if (args.Has("--by-depth") && args.Has("--by-time")) throw UsageError("--by-depth и --by-time вместе");
  if (auto v = args.Value("--by-depth")) {
    auto m = ParseDecimal(*v);
    if (!m || !LasDepthEntry(*m)) throw UsageError("шаг по глубине должен быть 0.01, 0.05, 0.1 или 0.2: " + *v);
    r.depthStep = *m;
  }
  if (auto v = args.Value("--by-time")) {
    auto s = ParseInteger(*v);
    if (!s || !LasTimeEntry(static_cast<int>(*s)))
      throw UsageError("шаг по времени должен быть 1, 5, 6, 12, 30, 60, 120 или 300: " + *v);
    r.timeStep = static_cast<int>(*s);
  }
  r.marks = args.Has("--marks");
  r.recordingPoints = args.Has("--recording-points");
  r.path = args.ValueOr("-o", "");

  Session s;
  s.LoadSettings();
  if (!s.Prepare(args.positional.at(0), CommonSettings::From(args))) return kExitFailure;
  r.from = s.TimeStart();
  r.to = s.TimeEnd();
  const bool byDepth = r.depthStep || (!r.timeStep && s.params->LasStep >= 0);
  if (byDepth && !args.Has("--from") && !args.Has("--to") && s.HasDepth()) {
    // By depth the whole record means the part of it that has depth: the
    // depth file seldom covers the instrument's run to the second.
    int64_t first = 0, last = 0;
    if (s.DepthSpan(first, last)) {
      r.from = std::max(r.from, first);
      r.to = std::min(r.to, last);
    }
  }
  if (!ReadInterval(args, r.from, r.to)) return kExitFailure;
  if (!WriteLas(s, r)) return kExitFailure;
  // The deviations are told; the file stands as written.
  bool clean = false;
  if (args.Has("--check") && !PrintLasCheck(r.path, clean)) return kExitFailure;
  return kExitOk;
}

}  // namespace qv::cli
