// Timing for benchmarks: the best wall-clock time of several runs, which is
// the figure least disturbed by other work on a shared machine.
#pragma once

#include <algorithm>
#include <chrono>

namespace brelt_test {

template <typename Run>
double BestSeconds(int runs, Run run) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace brelt_test
