// quorvel read: the instrument on a port into a data file.
#include <cstdio>

#include "cli/commands.h"
#include "cli/instrument_reading.h"

namespace qv::cli {

int RunRead(const ParsedArgs& args) {
  Session s;
  s.LoadSettings();
  ReadRequest r;
  r.port = args.ValueOr("--port", "");
  r.usbSerial = args.ValueOr("--usb", "");
  r.stateOnly = args.Has("--state-only");
  r.output = args.ValueOr("-o", "");
  if (!ReadInstrument(s, r)) return kExitFailure;
  std::printf("%s\n", DataFileName(r.output).c_str());
  return kExitOk;
}

}  // namespace qv::cli
