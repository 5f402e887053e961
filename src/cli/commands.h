#pragma once
// The subcommands of the quorvel tool. Each takes its arguments after the
// subcommand's name and returns the process's exit code.
#include <string>
#include <vector>

#include "cli/args.h"

namespace qv::cli {

using Args = std::vector<std::string>;

struct Command {
  CommandSpec syntax;
  int (*run)(const ParsedArgs& args);
};

// The subcommands in the order of the help text.
const std::vector<Command>& Commands();

int RunInfo(const ParsedArgs& args);
int RunSamples(const ParsedArgs& args);
int RunTable(const ParsedArgs& args);
int RunLas(const ParsedArgs& args);
int RunCheckLas(const ParsedArgs& args);
// Checks a LAS file and prints what the check found on stdout; false (the
// reason on stderr) when the file cannot be read. `clean`: no rule broken.
bool PrintLasCheck(const std::string& path, bool& clean);
int RunPlot(const ParsedArgs& args);
int RunRead(const ParsedArgs& args);
int RunSimulateInstrument(const ParsedArgs& args);
int RunSimulateCounter(const ParsedArgs& args);
int RunRecord(const ParsedArgs& args);
int RunDemo(const ParsedArgs& args);
int RunProgram(const ParsedArgs& args);
int RunPlan(const ParsedArgs& args);
int RunDepthStretch(const ParsedArgs& args);

// The whole tool: argv[1] is the subcommand.
int Main(int argc, char** argv);

}  // namespace qv::cli
