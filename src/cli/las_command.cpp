// quorvel las: the LAS 2.0 file as the export dialog writes it.
#include "cli/commands.h"
#include "cli/outputs.h"
#include "export/las_export.h"

#include <algorithm>

namespace qv::cli {

bool ReadInterval(const ParsedArgs& args, int64_t& from, int64_t& to);

namespace {

// --descent / --ascent choose the interval from the depth record.
enum class DepthLeg { None, Descent, Ascent };

// The interval of the export over the record [r.from, r.to); false (message
// printed) when it cannot be had.
bool ChooseInterval(const ParsedArgs& args, const Session& s, DepthLeg leg, LasRequest& r) {
  const bool byDepth = r.depthStep || (!r.timeStep && s.params->LasStep >= 0);
  if (leg != DepthLeg::None) {
    if (!s.HasDepth()) {
      PrintError(std::string("Для ") + (leg == DepthLeg::Descent ? "--descent" : "--ascent") +
                 " нужна запись глубины: укажите файл глубин --depth");
      return false;
    }
    // The leg within the instrument's record, as the whole record below.
    int64_t from = 0, to = 0;
    if (leg == DepthLeg::Descent) s.DescentInterval(from, to);
    else s.AscentInterval(from, to);
    r.from = std::max(r.from, from);
    r.to = std::min(r.to, to);
  } else if (byDepth && !args.Has("--from") && !args.Has("--to") && s.HasDepth()) {
    r.wholeDepthRecord = true;
    // By depth the whole record means the part of it that has depth: the
    // depth file seldom covers the instrument's run to the second.
    int64_t first = 0, last = 0;
    if (s.DepthSpan(first, last)) {
      r.from = std::max(r.from, first);
      r.to = std::min(r.to, last);
    }
  }
  return ReadInterval(args, r.from, r.to);
}

}  // namespace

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
  const DepthLeg leg = args.Has("--descent") ? DepthLeg::Descent : args.Has("--ascent") ? DepthLeg::Ascent : DepthLeg::None;
  if (args.Has("--descent") && args.Has("--ascent")) throw UsageError("--descent и --ascent вместе");
  if (leg != DepthLeg::None && (args.Has("--from") || args.Has("--to")))
    throw UsageError("--descent и --ascent сами выбирают интервал: без --from и --to");
  r.marks = args.Has("--marks");
  r.recordingPoints = args.Has("--recording-points");
  r.path = args.ValueOr("-o", "");

  Session s;
  s.LoadSettings();
  bool intervalOk = false;
  // The interval, from the depth record once it is loaded; the calculation
  // then converts only what the export reads.
  auto scopeOf = [&] {
    r.from = 0;
    r.to = s.RecordEnd();
    intervalOk = ChooseInterval(args, s, leg, r);
    CalculationScope scope;
    scope.bounded = true;
    // By time the rows start at the interval's start cut down to a whole step.
    scope.from = r.from - kLasTimeSteps[7] * int64_t{1000};
    scope.to = r.to;
    if (!intervalOk) scope.wants = [](int) { return false; };
    return scope;
  };
  if (!s.PrepareFor(args.positional.at(0), CommonSettings::From(args), scopeOf)) return kExitFailure;
  if (!intervalOk) return kExitFailure;
  if (!WriteLas(s, r)) return kExitFailure;
  // The deviations are told; the file stands as written.
  bool clean = false;
  if (args.Has("--check") && !PrintLasCheck(r.path, clean)) return kExitFailure;
  return kExitOk;
}

}  // namespace qv::cli
