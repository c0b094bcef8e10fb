// The name check on any bytes: an accepted name, joined to a folder, stays
// inside it, with "/" or "\" as the separator, and holds no NUL byte.
#include <string>

#include "services/contained_name.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name(reinterpret_cast<const char*>(data), size);
  if (!bx::LeavesItsFolder(name)) {
    brelt_fuzz::Require(brelt_fuzz::StaysInsideItsFolder(name), "an accepted name stays inside its folder");
  }
  return 0;
}
