// Test stand-in for a running brelt process: it lives until the file named by
// its first argument appears (or, without an argument, until it is killed),
// then notes its end beside that file. It ends by itself after five minutes
// so that a failed test leaves nothing behind.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

int main(int argc, char** argv) {
  alarm(300);
  if (argc < 2) {
    for (;;) pause();
  }
  const std::filesystem::path release = argv[1];
  while (!std::filesystem::exists(release)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ofstream(release.string() + ".ended") << getpid() << '\n';
  return 0;
}
