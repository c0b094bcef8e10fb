// Test stand-in for the desktop product: it appends one line "<pid> <process
// group> <working folder>" to "Tarvick3D.started" beside its own program file,
// then waits until it is killed. It ends by itself after five minutes so that
// a failed test leaves nothing behind.
#include <unistd.h>

#include <filesystem>
#include <fstream>

int main() {
  alarm(300);
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  std::ofstream(self.parent_path() / "Tarvick3D.started", std::ios::app)
      << getpid() << ' ' << getpgrp() << ' ' << std::filesystem::current_path().string() << '\n';
  for (;;) pause();
}
