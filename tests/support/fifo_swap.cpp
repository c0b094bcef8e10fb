// A FIFO and a regular file swapped under one name while a child reads it.
#include "tests/support/fifo_swap.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "tests/support/child_program.h"
#include "tests/support/temp_folder.h"

namespace brelt_test {

namespace fs = std::filesystem;

bool ReadsEndWhileAFifoIsSwappedIn(const fs::path& file, const std::string& bytes, const std::function<void()>& read,
                                   std::chrono::milliseconds duration) {
  const fs::path fifo = file.string() + ".fifo";
  const fs::path regular = file.string() + ".regular";
  const fs::path moving = file.string() + ".moving";
  if (mkfifo(fifo.c_str(), 0600) != 0) return false;
  WriteFile(regular.string(), bytes);
  WriteFile(file.string(), bytes);
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    std::atomic<bool> done{false};
    // Each step links one of the two under a side name and renames it onto
    // the file, so the name always exists and flips between them.
    std::thread swapper([&] {
      for (bool fifo_next = true; !done; fifo_next = !fifo_next) {
        if (link((fifo_next ? fifo : regular).c_str(), moving.c_str()) != 0 ||
            rename(moving.c_str(), file.c_str()) != 0)
          _exit(2);
      }
    });
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) read();
    done = true;
    swapper.join();
    _exit(0);
  }
  const std::optional<int> status = WaitForExit(child, duration + std::chrono::seconds(20));
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

}  // namespace brelt_test
