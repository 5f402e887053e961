#pragma once
// The simulators behind InstrumentOnPty and CounterOnPty.
#include "cli/simulators.h"
#include "sim/counter_sim.h"
#include "sim/instrument_sim.h"
#include "sim/synth.h"

namespace qv::cli {

struct InstrumentOnPty::Impl {
  explicit Impl(sim::InstrumentImage image) : sim(std::move(image)) {}
  sim::InstrumentSim sim;
  // The pseudo-terminal server of the platform, made by Start; it goes first.
  std::shared_ptr<void> server;
};

sim::InstrumentImage ImageOfRun(const sim::SynthesizedRun& run);
sim::CounterSimConfig CounterScenario(const std::string& name, bool* silent);

}  // namespace qv::cli
