// quorvel program: a mission file into the instrument on a port, as the
// instruction list dialog programs it; quorvel plan: the plan check of a
// mission file for the instrument a data file describes.
#include <cstdio>

#include "calibration/calibration_table.h"
#include "cli/commands.h"
#include "cli/console_instrument.h"
#include "common/last_error.h"
#include "instrument/mission_file.h"
#include "instrument/plan_check.h"
#include "instrument/programming.h"
#include "instrument/third_model.h"

namespace qv::cli {

namespace {

// The console's side of the sequence: no Escape, the caption as progress.
class ConsoleProgrammingHost : public ProgrammingHost {
 public:
  explicit ConsoleProgrammingHost(ConsoleInstrument& instrument) : instrument_(instrument) {}
  bool Reinitialise() override {
    instrument_.ops.CloseLink();
    return instrument_.ops.InitLink(nullptr) == InitLinkResult::Identified;
  }
  bool EscapePressed() override { return false; }
  void Caption(const std::string& text) override {
    if (!text.empty()) instrument_.session.console.status.Status(1, text);
  }

 private:
  ConsoleInstrument& instrument_;
};

PlanCheck Check(const MissionLoad& load, const InstrumentId& id, const CTable* table) {
  PlanOptions options;
  options.askedRing = load.askedRing;
  options.calibrated = table != nullptr && !table->HasError();
  return CheckPlan(load.list, id, options);
}

// The check's lines on stdout, its problems on stderr.
void PrintCheck(const PlanCheck& check, bool problemsToStderr) {
  const auto lines = check.Lines();
  for (size_t i = 0; i < lines.size(); ++i) {
    const bool problem = i + check.problems.size() >= lines.size();
    std::FILE* out = problem && problemsToStderr ? stderr : stdout;
    std::fprintf(out, "%s\n", lines[i].c_str());
  }
  std::fflush(stdout);
  std::fflush(stderr);
}

}  // namespace

int RunProgram(const ParsedArgs& args) {
  Session s;
  s.LoadSettings();
  if (auto dir = args.Value("--rez-dir")) s.params->RezDir = *dir;
  // The file is read before the instrument is touched; its lines are built
  // against the instrument's characteristics once they have been read.
  const std::string planPath = args.ValueOr("--plan", "");
  const calib::FileBytes plan = calib::ReadWholeFile(planPath);
  if (plan.error != 0) {
    PrintError(LastErrorMsg("Не удалось прочитать файл " + planPath, plan.systemCode).Message());
    return kExitFailure;
  }
  ConsoleInstrument instrument(s, args.ValueOr("--port", ""), args.ValueOr("--usb", ""));
  if (!instrument.ReadState()) return kExitFailure;
  if (s.ws->data.CurrentModel != ModelThird) {
    PrintError("Программирование этого прибора не поддерживается");
    return kExitFailure;
  }
  const InstrumentId id = DecodeCharacteristics(s.ws->data.CharBuf);
  const CTable* table = s.ws->data.Table.get();
  const MissionLoad load = ReadMissionText(plan.bytes, id);
  if (!load.ok) {
    PrintError(load.error);
    return kExitFailure;
  }
  if (load.list.empty()) {
    PrintError("В файле нет ни одной инструкции");
    return kExitFailure;
  }
  PrintCheck(Check(load, id, table), true);
  if (!args.Has("--yes")) return kExitOk;

  std::vector<uint8_t> flags;
  for (const InstructionRecord& r : load.list) flags.push_back(r.flags);
  // The console answers the questions with Yes: --yes asked for no questions.
  if (!ConfirmMemoryFullOrder(flags, s.console.notifier)) return kExitFailure;
  ConsoleProgrammingHost host(instrument);
  const ProgrammingResult r =
      ProgramInstrument(load.list, id, table, instrument.context, s.console.Bundle(), host, "");
  s.console.status.Finish();
  if (r.kind != ProgrammingResult::Programmed) return kExitFailure;
  std::printf("%s\n", ("Прибор запрограммирован: инструкций " + std::to_string(load.list.size())).c_str());
  return kExitOk;
}

int RunPlan(const ParsedArgs& args) {
  Session s;
  s.LoadSettings();
  if (auto dir = args.Value("--rez-dir")) s.params->RezDir = *dir;
  const std::string data = args.ValueOr("--instrument", "");
  if (!s.Open(data)) return kExitFailure;
  if (s.ws->data.CurrentModel != ModelThird) {
    PrintError("Список инструкций составляется для прибора КВЕР-Б3, а файл " + data + " описывает другой прибор");
    return kExitFailure;
  }
  const InstrumentId id = DecodeCharacteristics(s.ws->data.CharBuf);
  const MissionLoad load = ReadMissionFile(args.positional.at(0), id);
  if (!load.ok) {
    PrintError(load.error);
    return kExitFailure;
  }
  PrintCheck(Check(load, id, s.ws->data.Table.get()), false);
  return kExitOk;
}

}  // namespace qv::cli
