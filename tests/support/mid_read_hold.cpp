// Stopping a reader in the middle of a file, found by its descriptors in /proc.
#include "tests/support/mid_read_hold.h"

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "tests/support/child_program.h"
#include "tests/support/wait_until.h"

namespace brelt_test {

namespace fs = std::filesystem;

namespace {

// The read position of the descriptor of `process` that has `file` open;
// empty when none has it open.
std::optional<long long> ReadPosition(pid_t process, const fs::path& file) {
  const fs::path folder = "/proc/" + std::to_string(process);
  std::error_code error;
  for (fs::directory_iterator it(folder / "fd", error), end; !error && it != end; it.increment(error)) {
    std::error_code gone;  // a descriptor closed meanwhile
    if (fs::read_symlink(it->path(), gone) != file) continue;
    std::ifstream info(folder / "fdinfo" / it->path().filename());
    std::string key;
    long long position = -1;
    if (info >> key >> position && key == "pos:") return position;
  }
  return std::nullopt;
}

// The state letter of /proc/PID/stat ('T' stopped, 'Z' ended); '?' when the process is gone.
char StateOf(pid_t process) {
  std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t name_end = line.rfind(") ");
  return name_end == std::string::npos || name_end + 2 >= line.size() ? '?' : line[name_end + 2];
}

}  // namespace

// The process runs only in short steps between stops and is looked at while
// it stands, so a loaded machine that seldom runs this thread cannot let it
// read the file through unseen.
bool StopMidRead(pid_t process, const fs::path& file, std::chrono::milliseconds limit) {
  const fs::path absolute = fs::absolute(file);
  const auto size = static_cast<long long>(fs::file_size(absolute));
  const auto inside = [size](std::optional<long long> position) { return position && *position > 0 && *position < size; };
  const auto stands = [process] {
    const char state = StateOf(process);
    return state == 'T' || state == 'Z' || state == '?';
  };
  const auto end = std::chrono::steady_clock::now() + limit;
  bool seen_open = false;
  while (std::chrono::steady_clock::now() < end) {
    if (kill(process, SIGSTOP) != 0 || !WaitUntil(stands, std::chrono::seconds(30), std::chrono::milliseconds(1))) {
      return false;
    }
    const char state = StateOf(process);
    if (state == 'Z' || state == '?') return false;
    const std::optional<long long> position = ReadPosition(process, absolute);
    if (inside(position)) return true;
    kill(process, SIGCONT);
    if (!position && seen_open) return false;  // read through and closed
    seen_open = seen_open || position.has_value();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

std::optional<std::string> ReadAcrossAChange(const fs::path& file, const std::function<std::string()>& read,
                                             const std::function<void()>& change, int tries) {
  for (int run = 0; run < tries; ++run) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return std::nullopt;
    const pid_t child = fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
      close(pipe_ends[0]);
      const std::string text = read();
      const bool written = write(pipe_ends[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
      _exit(written ? 0 : 1);
    }
    close(pipe_ends[1]);
    const bool held = StopMidRead(child, file, std::chrono::seconds(30));
    if (held) {
      change();
      kill(child, SIGCONT);
    }
    std::string text;
    char buffer[4096];
    for (ssize_t count; (count = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) text.append(buffer, count);
    close(pipe_ends[0]);
    const std::optional<int> status = WaitForExit(child, std::chrono::seconds(30));
    if (held) return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0 ? std::optional(text) : std::nullopt;
  }
  return std::nullopt;
}

}  // namespace brelt_test
