// Digesting many files on a pool of threads.
#include "services/file_digests.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "services/md5.h"

namespace {

size_t PoolSize(size_t files) {
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::min(cores, files);
}

}  // namespace

std::vector<std::string> Md5HexOfFiles(const std::vector<std::string>& paths) {
  std::vector<std::string> digests(paths.size());
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr first_failure;
  std::mutex failure_mutex;
  // Each worker takes the next file until none is left or one has failed.
  auto work = [&] {
    for (size_t i = next++; i < paths.size() && !failed; i = next++) {
      try {
        digests[i] = Md5HexOfFile(paths[i]);
      } catch (...) {
        std::lock_guard<std::mutex> lock(failure_mutex);
        if (!first_failure) first_failure = std::current_exception();
        failed = true;
      }
    }
  };
  std::vector<std::thread> pool;
  for (size_t i = 1; i < PoolSize(paths.size()); ++i) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // where no more threads may be made, those there are do all the work
    }
  }
  work();
  for (std::thread& thread : pool) thread.join();
  if (first_failure) std::rethrow_exception(first_failure);
  return digests;
}
