#pragma once
// The COM ports that run_serial_tests.sh maps to the native peer's
// pseudo-terminals, and the instrument image the peer serves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace qv::test {

// The value of a variable the runner sets; the test fails without it.
inline std::string RunnerValue(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) {
    ADD_FAILURE() << name << " is not set: these tests run through tests/windows/run_serial_tests.sh";
    return {};
  }
  return v;
}

inline std::string LinePort() { return RunnerValue("QUORVEL_COM_LINE"); }
inline std::string InstrumentPortName() { return RunnerValue("QUORVEL_COM_INSTRUMENT"); }
inline std::string InstrumentImageFile() { return RunnerValue("QUORVEL_INSTRUMENT_IMAGE"); }

}  // namespace qv::test
