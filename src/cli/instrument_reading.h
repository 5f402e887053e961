#pragma once
// Reading an instrument as the workstation's "read data" action does, driven
// from a console: the link on the given port is set up and the instrument
// identified, its state is read, then its recorded memory by the reader
// thread, and the fresh data set is saved as a data file.
#include <string>

#include "cli/session.h"

namespace qv::cli {

struct ReadRequest {
  std::string port;      // serial device path, or the USB adapter's description
  std::string usbSerial; // empty: a serial port
  bool stateOnly = false;
  std::string output;    // data file to write
};

// Messages and progress go through the session's console. On success the
// data set of the session holds the file written (opened and split).
bool ReadInstrument(Session& s, const ReadRequest& request);

// The output name with ".b3d" appended when it names no extension.
std::string DataFileName(const std::string& output);

}  // namespace qv::cli
