// The system's one JSON writer. Every JSON text that brelt and update write
// (version.list, update.list, the cache index arrays, the failure list of the
// update launch) comes from here, in one fixed pretty form: nested objects
// open on a line of their own, four spaces per level, line feeds only, and
// strings escaped byte by byte (bytes of 0x80 and above and the tab as \u00XX,
// the slash as \/). Readers stay with Boost's property-tree JSON reader.
#pragma once

#include <filesystem>
#include <string>

#include <boost/property_tree/ptree.hpp>

namespace bx {

class JsonWriter {
 public:
  // The whole document: always an object, ending with a line feed after its
  // closing brace. Throws boost::property_tree::json_parser::json_parser_error
  // when the tree holds data that JSON cannot represent (a value on the root,
  // or a node with both a value and members).
  static std::string Text(const boost::property_tree::ptree& document);

  // One node as it is written at `depth` inside a document (the document is
  // depth 0): a quoted string for a node without members, an array when every
  // member has an empty key, an object otherwise. No line feed at the end.
  static std::string NodeText(const boost::property_tree::ptree& node, int depth);

  // One string in quotes, escaped as the writer escapes keys and values.
  static std::string QuotedString(const std::string& bytes);

  // Makes Text(document) the file's content as bytes, replacing the file
  // whole: a failed or interrupted write leaves the earlier file. Returns
  // false when the file cannot be written; throws like Text.
  static bool WriteFile(const std::filesystem::path& file,
                        const boost::property_tree::ptree& document);
};

}  // namespace bx
