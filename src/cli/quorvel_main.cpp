// quorvel: the headless companion of the workstation.
#include "cli/commands.h"

int main(int argc, char** argv) { return qv::cli::Main(argc, argv); }
