// The JSON reader on any text: it never crashes, and a document it accepts,
// written by the system's writer and read again, is written to the same bytes
// (so every list keeps its names across a read and rewrite).
#include <boost/property_tree/json_parser/error.hpp>
#include <filesystem>

#include "services/json_writer.h"
#include "services/read_json.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// The writer's text of the document in `path`, or empty when the reader or
// the writer refuses it.
std::string ReadAndWrite(const std::string& path) {
  const boost::property_tree::ptree document = bx::ReadJson().Read(std::filesystem::path(path), "root");
  if (document.empty()) return "";
  try {
    return bx::JsonWriter::Text(document);
  } catch (const boost::property_tree::json_parser::json_parser_error&) {
    return "";  // a value on the root: nothing the system would write
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  brelt_fuzz::SilenceMessageBoxes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string first = ReadAndWrite(brelt_fuzz::InputFile(data, size));
  if (first.empty()) return 0;
  const auto bytes = reinterpret_cast<const uint8_t*>(first.data());
  const std::string second = ReadAndWrite(brelt_fuzz::InputFile(bytes, first.size()));
  brelt_fuzz::Require(second == first, "a list read and written back keeps its bytes");
  return 0;
}
