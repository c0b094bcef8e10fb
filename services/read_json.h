// Reading a JSON file into a property tree: the whole document ("root") or
// the node named by a dotted key. Every failure is shown in a box; the caller
// gets an empty tree, or the node reached before the failure. The reading and
// parsing take one of the process's reading turns (services/reading_turn.h).
#pragma once

#include <boost/property_tree/ptree.hpp>
#include <filesystem>
#include <functional>
#include <string>

namespace bx {

// Arrays and objects nested deeper than this are refused as unreadable text.
inline constexpr int kMaxJsonDepth = 256;

// Throws the parser's error (json_parser_error) when `json` nests deeper than
// kMaxJsonDepth; run it before Boost's parser, which would overflow the stack.
void RefuseDeepNesting(const std::string& json);

class ReadJson {
 public:
  // `key`: "root" in any case selects the whole document; any other key is a
  // path of child names separated by "." (empty parts are skipped).
  // The path is the file system's bytes, which need not be UTF-8.
  boost::property_tree::ptree Read(const std::filesystem::path& file, const std::string& key);

  // Reads as Read does and hands the node to `use` while the reading turn is
  // still held, so that a large document is freed before another read may
  // parse one: a caller that only takes something out of a large file then
  // holds no more than the turns allow, however many calls wait.
  void ReadAndUse(const std::filesystem::path& file, const std::string& key,
                  const std::function<void(const boost::property_tree::ptree&)>& use);
};

}  // namespace bx
