#include "cli/simulators_impl.h"

namespace qv::cli {

// No pseudo-terminals on Windows: the simulators are not offered on a port.
constexpr const char* kNoPty = "Имитаторы на псевдотерминале в этой системе недоступны";

bool InstrumentOnPty::Start(std::string& error) {
  error = kNoPty;
  return false;
}

std::string InstrumentOnPty::Port() const { return {}; }

struct CounterOnPty::Impl {};

CounterOnPty::CounterOnPty(const std::string& scenario) {
  bool silent = false;
  CounterScenario(scenario, &silent);
  impl_ = std::make_unique<Impl>();
}

CounterOnPty::~CounterOnPty() = default;

bool CounterOnPty::Start(std::string& error) {
  error = kNoPty;
  return false;
}

std::string CounterOnPty::Port() const { return {}; }

}  // namespace qv::cli
