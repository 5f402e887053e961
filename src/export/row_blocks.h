#pragma once
// Long file writers format their rows in blocks on worker threads while the
// calling thread (the user interface thread) hands finished blocks on in
// order, reports progress and serves the user interface, so a window stays
// responsive and can stop the work. Small jobs run on the calling thread
// alone, block after block.
#include <cstdint>
#include <functional>

namespace qv {

struct RowBlockJob {
  int64_t rows = 0;
  int64_t blockRows = 1;
  // Worker threads; 0: as many as the machine has, at most 8. Jobs of one
  // block, or with threads = 1, run on the calling thread.
  int threads = 0;
  // Blocks produced but not yet consumed, at most (bounds the memory).
  int maxAhead = 32;
  // On a worker: make block `block` of rows [first, last).
  std::function<void(int64_t block, int64_t first, int64_t last)> produce;
  // On the calling thread, in block order: hand block `block` on (may be empty).
  std::function<void(int64_t block)> consume;
  // On the calling thread, after every block when alone, else every 20 ms:
  // rows produced so far; false stops the job.
  std::function<bool(int64_t rowsDone)> progress;
};

// Runs the job. Returns false when progress stopped it; the blocks consumed
// by then are a prefix of the rows. An exception of produce or consume ends
// the job and is thrown again here.
bool RunRowBlocks(const RowBlockJob& job);

}  // namespace qv
