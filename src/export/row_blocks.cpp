/*
 * Splits a range of rows into blocks, has them produced in parallel and hands them on strictly in
 * order from the calling thread. Workers take block numbers from a shared counter and mark
 * finished blocks; the calling thread consumes the next one as soon as it is marked. One mutex
 * guards the counters, marks, stop flag and first exception, and one condition variable wakes both
 * sides.
 */
#include "export/row_blocks.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace qv {

bool RunRowBlocks(const RowBlockJob& job) {
  const int64_t blockRows = std::max<int64_t>(job.blockRows, 1);
  // Rounded up: 250 rows in blocks of 100 make 3 blocks, the last being [200, 250).
  const int64_t blocks = job.rows > 0 ? (job.rows + blockRows - 1) / blockRows : 0;
  auto range = [&](int64_t b, int64_t& first, int64_t& last) {
    first = b * blockRows;
    last = std::min(job.rows, first + blockRows);
  };
  int threads = job.threads;
  if (threads <= 0) threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
  // No rows means no blocks and 0 threads, so the loop below does nothing and the job succeeds.
  threads = static_cast<int>(std::min<int64_t>(threads, blocks));

  if (threads <= 1) {
    for (int64_t b = 0; b < blocks; ++b) {
      int64_t first, last;
      range(b, first, last);
      job.produce(b, first, last);
      if (job.consume) job.consume(b);
      if (job.progress && !job.progress(last)) return false;
    }
    return true;
  }

  std::mutex m;
  std::condition_variable cv;
  std::vector<char> ready(static_cast<size_t>(blocks), 0);
  int64_t next = 0, consumed = 0, rowsDone = 0, producedBlocks = 0;
  bool stop = false;
  std::exception_ptr failure;
  const int64_t ahead = std::max(job.maxAhead, 1);

  auto worker = [&] {
    for (;;) {
      int64_t b;
      {
        std::unique_lock<std::mutex> lock(m);
        // With ahead = 32 and nothing consumed, blocks 0 to 31 may start; block 32 waits until
        // block 0 has been handed on.
        cv.wait(lock, [&] { return stop || next >= blocks || next < consumed + ahead; });
        if (stop || next >= blocks) return;
        b = next++;
      }
      int64_t first, last;
      range(b, first, last);
      try {
        job.produce(b, first, last);
      } catch (...) {
        std::lock_guard<std::mutex> lock(m);
        if (!failure) failure = std::current_exception();
        stop = true;
        cv.notify_all();
        return;
      }
      std::lock_guard<std::mutex> lock(m);
      ready[static_cast<size_t>(b)] = 1;
      rowsDone += last - first;
      ++producedBlocks;
      cv.notify_all();
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(static_cast<size_t>(threads));
  for (int i = 0; i < threads; ++i) pool.emplace_back(worker);

  bool stopped = false;
  auto lastReport = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> lock(m);
  for (;;) {
    // The timeout lets progress be reported even while no block finishes.
    cv.wait_for(lock, std::chrono::milliseconds(20), [&] {
      return stop || (consumed < blocks && ready[static_cast<size_t>(consumed)]) || producedBlocks == blocks;
    });
    if (stop) break;
    // Hand the finished blocks on in order.
    while (consumed < blocks && ready[static_cast<size_t>(consumed)]) {
      const int64_t b = consumed;
      // Unlocked so that workers can go on while consume runs. Only this thread changes consumed,
      // so b stays the right block.
      lock.unlock();
      try {
        if (job.consume) job.consume(b);
      } catch (...) {
        // The code after the loop expects the lock to be held.
        lock.lock();
        if (!failure) failure = std::current_exception();
        stop = true;
        break;
      }
      lock.lock();
      ++consumed;
      cv.notify_all();
    }
    if (stop) break;
    const bool finished = consumed == blocks;
    const auto now = std::chrono::steady_clock::now();
    if (job.progress && (finished || now - lastReport >= std::chrono::milliseconds(20))) {
      lastReport = now;
      const int64_t done = rowsDone;
      lock.unlock();
      const bool go = job.progress(done);
      lock.lock();
      if (!go) {
        stopped = stop = true;
        break;
      }
    }
    if (finished) break;
  }
  stop = true;
  cv.notify_all();
  lock.unlock();
  // The workers use this function's locals by reference, so they must end before it returns or
  // throws. A block already being produced is finished first.
  for (std::thread& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
  return !stopped;
}

}  // namespace qv
