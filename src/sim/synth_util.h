#pragma once
// Small helpers of the recording synthesizer: a seeded generator and
// position-keyed noise, so that a value depends only on the seed and on what
// it is (channel, sample time), never on the order of the simulation.
#include <cmath>
#include <cstdint>

namespace qv::sim {

inline uint64_t Mix64(uint64_t z) {
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next() { return Mix64(state_++ * 0x2545F4914F6CDD1Dull); }
  double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
  double Uniform(double lo, double hi) { return lo + (hi - lo) * Unit(); }

 private:
  uint64_t state_;
};

// Noise in [-1, 1) keyed by seed, channel and a sample key.
inline double KeyedNoise(uint64_t seed, uint64_t channel, int64_t key) {
  const uint64_t h = Mix64(seed ^ Mix64(channel * 0x100000001B3ull ^ static_cast<uint64_t>(key)));
  return static_cast<double>(h >> 11) * (2.0 / 9007199254740992.0) - 1.0;
}

}  // namespace qv::sim
