// An update list as `update` reads it: whatever the text, every member name
// of "file" that the name check accepts stays inside the folder it is joined to.
#include <filesystem>

#include "services/contained_name.h"
#include "services/read_json.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  brelt_fuzz::SilenceMessageBoxes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto list = bx::ReadJson().Read(std::filesystem::path(brelt_fuzz::InputFile(data, size)), "root");
  const auto files = list.find("file");
  if (files == list.not_found()) return 0;
  for (const auto& member : files->second) {
    if (!bx::LeavesItsFolder(member.first)) {
      brelt_fuzz::Require(brelt_fuzz::StaysInsideItsFolder(member.first),
                          "an accepted name stays inside its folder");
    }
  }
  return 0;
}
