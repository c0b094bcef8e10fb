// The system's one JSON writer. Every JSON text that brelt and update write
// (version.list, update.list, the cache index arrays, the failure list of the
// update launch) comes from here, in one fixed pretty form: nested objects
// open on a line of their own, four spaces per level, line feeds only, and
// strings escaped byte by byte (bytes of 0x80 and above and the tab as \u00XX,
// the slash as \/). The form fields of the multi-file upload are written in
// the same form over their UTF-16 text instead (see JsonEscapes). Readers
// stay with Boost's property-tree JSON reader.
#pragma once

#include <filesystem>
#include <string>

#include <boost/property_tree/ptree.hpp>

namespace bx {

// How the writer escapes the strings of a tree of UTF-8 text.
enum class JsonEscapes {
  // Each byte on its own: every byte of 0x80 and above as "\u00XX" (the lists).
  kEachByte,
  // Each UTF-16 unit of the text: characters up to U+00FF stand as they are
  // (in UTF-8), every character above as "\uXXXX" per UTF-16 unit, so a JSON
  // reader reads the same characters back. A byte that is not UTF-8 is
  // escaped on its own, as kEachByte does.
  kEachUtf16Unit,
};

class JsonWriter {
 public:
  // The whole document: always an object, ending with a line feed after its
  // closing brace. Throws boost::property_tree::json_parser::json_parser_error
  // when the tree holds data that JSON cannot represent (a value on the root,
  // or a node with both a value and members).
  static std::string Text(const boost::property_tree::ptree& document,
                          JsonEscapes escapes = JsonEscapes::kEachByte);

  // One node as it is written at `depth` inside a document (the document is
  // depth 0): a quoted string for a node without members, an array when every
  // member has an empty key, an object otherwise. No line feed at the end.
  static std::string NodeText(const boost::property_tree::ptree& node, int depth,
                              JsonEscapes escapes = JsonEscapes::kEachByte);

  // One string in quotes, escaped as the writer escapes keys and values.
  static std::string QuotedString(const std::string& bytes, JsonEscapes escapes = JsonEscapes::kEachByte);

  // Makes Text(document) the file's content as bytes, replacing the file
  // whole: a failed or interrupted write leaves the earlier file. Returns
  // false when the file cannot be written; throws like Text.
  static bool WriteFile(const std::filesystem::path& file,
                        const boost::property_tree::ptree& document);
};

}  // namespace bx
