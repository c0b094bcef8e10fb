// The fuzz targets' shared input file, box silencing and properties.
#include "tests/fuzz/fuzz_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace brelt_fuzz {

// The last argument of 1 overwrites any value that is already set.
void SilenceMessageBoxes() { setenv("BRELT_MESSAGE_BOX_LOG", "/dev/null", 1); }

std::string InputFile(const uint8_t* data, size_t size) {
  // Built once per process: the process id keeps parallel fuzz processes off each other's file,
  // and trunc drops the tail of a longer earlier input.
  static const std::string kPath = "/tmp/brelt-fuzz-input-" + std::to_string(getpid());
  std::ofstream out(kPath, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return kPath;
}

bool StaysInsideItsFolder(std::string name) {
  if (name.find('\0') != std::string::npos) return false;
  std::replace(name.begin(), name.end(), '\\', '/');
  const std::filesystem::path folder = "/install/root";
  // Purely lexical: "a/../b" becomes "b" and is accepted, "../x" starts with ".." and is refused,
  // and an empty name gives "." and is refused.
  const std::filesystem::path inside = (folder / name).lexically_normal().lexically_relative(folder);
  return !inside.empty() && inside != "." && *inside.begin() != "..";
}

void Require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", property);
  // Aborting makes the fuzzer record the run as a crash, after stderr has named the broken
  // property.
  std::abort();
}

}  // namespace brelt_fuzz
