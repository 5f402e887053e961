// quorvel check-las: a LAS file held against the LAS 2.0 rules that readers
// rely on; the same check the export dialog makes after every export.
#include <cstdio>

#include "cli/commands.h"
#include "cli/console_services.h"
#include "common/last_error.h"
#include "export/las_check.h"

namespace qv::cli {

bool PrintLasCheck(const std::string& path, bool& clean) {
  LasCheckResult r;
  try {
    r = CheckLasFile(path);
  } catch (const LastErrorMsg& e) {
    PrintError(e.Message());
    return false;
  }
  clean = r.ok();
  if (clean) {
    std::printf("%s: правила LAS 2.0 соблюдены\n", path.c_str());
  } else {
    std::printf("%s: %s\n%s\n", path.c_str(), kLasCheckIntro, LasCheckReport(r).c_str());
  }
  std::fflush(stdout);
  return true;
}

int RunCheckLas(const ParsedArgs& args) {
  bool clean = false;
  return PrintLasCheck(args.positional.at(0), clean) && clean ? kExitOk : kExitFailure;
}

}  // namespace qv::cli
