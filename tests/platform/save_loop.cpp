// A child program for the file replacement tests: saves FILE COUNT times
// with ReplaceFileWithBytes and exits 1 when any save failed.
//   save_loop FILE COUNT
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "platform/file_replace.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: save_loop FILE COUNT" << std::endl;
    return 2;
  }
  const std::string bytes(256 * 1024, 's');
  int failures = 0;
  for (int i = 0, count = std::atoi(argv[2]); i < count; ++i) {
    try {
      platform::ReplaceFileWithBytes(bytes, argv[1]);
    } catch (const std::filesystem::filesystem_error& error) {
      std::cerr << error.what() << std::endl;
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
