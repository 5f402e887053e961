/*
 * Two subcommands that only print "not built yet" and return the failure code.
 */
#include "cli/commands.h"
#include "cli/session.h"
namespace qv::cli {
static int NotYet() { PrintError("not built yet"); return kExitFailure; }
int RunLas(const ParsedArgs&) { return NotYet(); }
int RunDemo(const ParsedArgs&) { return NotYet(); }
}
