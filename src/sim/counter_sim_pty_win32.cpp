#include "sim/counter_sim.h"

namespace qv::sim {

// Pseudo-terminals exist only on POSIX systems; on Windows the counter
// simulator runs in memory (CounterSimLink).
struct CounterPtySim::Impl {
  std::string error = "pseudo-terminals are not available on this system";
  std::string path;
};

CounterPtySim::CounterPtySim(CounterSimConfig config, std::string) : model_(std::move(config)), impl_(new Impl) {}
CounterPtySim::~CounterPtySim() { delete impl_; }
bool CounterPtySim::ok() const { return false; }
const std::string& CounterPtySim::error() const { return impl_->error; }
const std::string& CounterPtySim::SlavePath() const { return impl_->path; }
int64_t CounterPtySim::ElapsedMs() const { return 0; }
bool CounterPtySim::Start() { return false; }
void CounterPtySim::Stop() {}
void CounterPtySim::Run() {}
bool CounterPtySim::HangUp() { return false; }
bool CounterPtySim::ComeBack() { return false; }

}  // namespace qv::sim
