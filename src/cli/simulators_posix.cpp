/*
 * Serves the simulators on pseudo-terminals and gives the slave path as the port a client opens.
 * The instrument gets its server only in Start, while the counter's simulator is held from
 * construction.
 */
#include "cli/simulators_impl.h"
#include "sim/instrument_sim_pty.h"

namespace qv::cli {

bool InstrumentOnPty::Start(std::string& error) {
  auto pty = std::make_shared<sim::InstrumentSimPty>(impl_->sim);
  if (!pty->Start()) {
    error = "Не удалось создать псевдотерминал для имитатора прибора: " + pty->error();
    return false;
  }
  // Stored only after success, so Port stays empty after a failed Start. The shared_ptr<void>
  // still destroys the real server type, and does so before sim, which Impl declares earlier.
  impl_->server = pty;
  return true;
}

std::string InstrumentOnPty::Port() const {
  auto* pty = static_cast<sim::InstrumentSimPty*>(impl_->server.get());
  return pty ? pty->SlavePath() : std::string();
}

struct CounterOnPty::Impl {
  explicit Impl(const sim::CounterSimConfig& c, bool silent) : counter(c), silent(silent) {}
  ~Impl() { counter.Stop(); }
  sim::CounterPtySim counter;
  bool silent;
};

CounterOnPty::CounterOnPty(const std::string& scenario) {
  bool silent = false;
  sim::CounterSimConfig config = CounterScenario(scenario, &silent);
  impl_ = std::make_unique<Impl>(config, silent);
}

CounterOnPty::~CounterOnPty() = default;

bool CounterOnPty::Start(std::string& error) {
  // Silence is set before the start so that no frame can slip out first.
  if (impl_->silent) impl_->counter.Model().SetSilent(true);
  if (impl_->counter.ok() && impl_->counter.Start()) return true;
  error = "Не удалось создать псевдотерминал для имитатора счётчика: " + impl_->counter.error();
  return false;
}

std::string CounterOnPty::Port() const { return impl_->counter.SlavePath(); }

}  // namespace qv::cli
