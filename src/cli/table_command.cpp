// quorvel table: the table file as the table window saves it.
#include "cli/commands.h"
#include "cli/session.h"
#include "cli/outputs.h"

namespace qv::cli {

// --from / --to over the data set's range; false (message printed) when a
// value is not a number or the interval is empty.
bool ReadInterval(const ParsedArgs& args, int64_t& from, int64_t& to) {
  for (const char* name : {"--from", "--to"}) {
    if (auto v = args.Value(name)) {
      auto n = ParseInteger(*v);
      if (!n) {
        PrintError(std::string("Неправильное число в параметре ") + name + ": " + *v);
        return false;
      }
      (std::string(name) == "--from" ? from : to) = *n;
    }
  }
  if (to <= from) {
    PrintError("Пустой интервал времени: от " + std::to_string(from) + " до " + std::to_string(to) + " мс");
    return false;
  }
  return true;
}

int RunTable(const ParsedArgs& args) {
  Session s;
  s.LoadSettings();
  // Only the columns of the table, over its interval, are computed.
  int64_t from = 0, to = 0;
  bool intervalOk = false;
  auto scopeOf = [&] {
    to = s.RecordEnd();
    intervalOk = ReadInterval(args, from, to);
    CalculationScope scope;
    scope.bounded = true;
    scope.from = from;
    scope.to = to;
    const TableProp& shown = s.params->TableProp;
    scope.wants = [&shown, ok = intervalOk](int number) {
      return ok && number >= 0 && number < kChannelCount && shown.columns[number];
    };
    return scope;
  };
  if (!s.PrepareFor(args.positional.at(0), CommonSettings::From(args), scopeOf)) return kExitFailure;
  if (!intervalOk) return kExitFailure;

  TableProp& prop = s.params->TableProp;
  if (auto step = args.Value("--step")) {
    auto n = ParseInteger(*step);
    if (!n || *n < 1 || *n > 86400 * 366) {
      PrintError("Неправильный шаг таблицы: " + *step);
      return kExitFailure;
    }
    prop.minStep = static_cast<int32_t>(*n);
  }

  const std::string out = args.ValueOr("-o", "");
  const TableSaveResult r = WriteTable(s, from, to, args.Has("--old"), out);
  if (r != TableSaveResult::Saved) {
    // The old format says nothing when its file cannot be opened.
    if (s.console.notifier.Count() == 0) PrintError("Не удалось записать файл таблицы " + out);
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace qv::cli
