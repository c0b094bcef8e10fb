// Digesting many files on a pool of threads.
#include "services/file_digests.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "services/md5.h"
#include "services/work_threads.h"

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
  // Each worker takes the next file until none is left or one has failed;
  // the first failure reaches the caller through RunOnThreads.
  auto work = [&] {
    for (size_t i = next++; i < paths.size() && !failed; i = next++) {
      try {
        digests[i] = Md5HexOfFile(paths[i]);
      } catch (...) {
        failed = true;
        throw;
      }
    }
  };
  bx::RunOnThreads(PoolSize(paths.size()), work);
  return digests;
}
