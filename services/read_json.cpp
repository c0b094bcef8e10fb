// Reads JSON files for the update lists, version lists and the page's JSON
// files; boxes use the caption of the JSON reader.
#include "services/read_json.h"

// Boost's JSON parser still includes the old bind header; keep its global
// placeholders without the deprecation note in every build.
#define BOOST_BIND_GLOBAL_PLACEHOLDERS

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <cctype>
#include <exception>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/regular_file.h"
#include "services/message_utils.h"
#include "services/path_encoding.h"
#include "services/reading_turn.h"

namespace bx {
namespace {

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The byte that an escape "\u00XX" at `at` stands for, when XX is 0x80 or
// above; -1 for anything else.
int ByteEscapeAt(const std::string& json, size_t at) {
  if (at + 5 >= json.size() || json[at] != '\\' || json.compare(at + 1, 3, "u00") != 0 ||
      !IsHexDigit(json[at + 4]) || !IsHexDigit(json[at + 5]))
    return -1;
  const int byte = std::stoi(json.substr(at + 4, 2), nullptr, 16);
  return byte >= 0x80 ? byte : -1;
}

// The number of bytes that follow `lead` in a sequence that Boost's parser
// takes from raw text: any lead byte of 0xC0 to 0xF7, overlong and
// out-of-range forms included; 0 for a byte that cannot lead.
size_t FollowersOf(unsigned char lead) {
  return lead >= 0xC0 && lead <= 0xDF ? 1 : lead >= 0xE0 && lead <= 0xEF ? 2 : lead >= 0xF0 && lead <= 0xF7 ? 3 : 0;
}

// Whether bytes that are all 0x80 or above form whole sequences as the parser
// reads them in raw text. The rule is the parser's own, not strict UTF-8: a
// name that the parser accepted from raw bytes is written back as escapes and
// must be joined back into the same bytes, or it would change at every rewrite.
bool IsWholeUtf8(const std::string& bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const size_t followers = FollowersOf(static_cast<unsigned char>(bytes[i]));
    if (followers == 0 || i + followers >= bytes.size())
      return false;
    for (size_t k = 1; k <= followers; ++k) {
      const unsigned char c = static_cast<unsigned char>(bytes[i + k]);
      if (c < 0x80 || c > 0xBF) return false;
    }
    i += followers + 1;
  }
  return true;
}

}  // namespace

// Throws the parser's error when arrays and objects nest deeper than any list
// of the system does. The parser recurses once per level, so text nested tens
// of thousands of levels deep would overflow the stack before it could refuse it.
void RefuseDeepNesting(const std::string& json) {
  int depth = 0;
  unsigned long line = 1;
  bool in_string = false;
  for (size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (c == '\n') ++line;
    if (in_string) {
      if (c == '\\') ++i;  // the escaped character cannot end the string
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) {
        throw boost::property_tree::json_parser::json_parser_error("nesting deeper than " +
                                                                   std::to_string(kMaxJsonDepth) + " levels",
                                                                   "", line);
      }
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
}

namespace {

// The system's writer stores every byte of 0x80 and above of a UTF-8 name as
// an escape "\u00XX" of its own. Boost's reader would take each escape as a
// character of its own, so a non-ASCII name would change at every read and
// rewrite of a list. A run of such escapes that spells whole UTF-8 sequences
// is turned back into its bytes before parsing; any other escape (an "\u00e9"
// of another writer, meaning a character) is left to the parser. An escaped
// backslash is passed over whole, so a "\\u00e9" that is text stays text.
std::string RestoreEscapedBytes(const std::string& json) {
  std::string out;
  out.reserve(json.size());
  for (size_t i = 0; i < json.size();) {
    if (json[i] != '\\') {
      out += json[i++];
      continue;
    }
    std::string bytes;
    size_t end = i;
    for (int byte; (byte = ByteEscapeAt(json, end)) >= 0; end += 6) bytes += static_cast<char>(byte);
    if (!bytes.empty()) {
      out += IsWholeUtf8(bytes) ? bytes : json.substr(i, end - i);
      i = end;
    } else {
      out += json.substr(i, 2);  // an escape of another kind, or an escaped backslash
      i += 2;
    }
  }
  return out;
}

// Reads `file` and sets `node` to the node that `key` selects; answers the
// text of the failure's box, or nothing. `node` is then empty, or the node
// reached before the failure.
std::optional<std::string> ReadNode(const std::filesystem::path& file, const std::string& key,
                                    boost::property_tree::ptree& node) {
  std::error_code error;
  if (!std::filesystem::exists(file, error)) return "File Path is not exists !";
  try {
    // Only a regular file is read: a folder cannot be read, opening a FIFO
    // waits for a writer, a device never ends.
    const std::optional<std::string> raw = platform::ReadRegularFile(file);
    if (!raw) return "Open File is Failed !";
    RefuseDeepNesting(*raw);
    std::istringstream text(RestoreEscapedBytes(*raw));
    boost::property_tree::ptree document;
    boost::property_tree::read_json(text, document);
    node.swap(document);
    if (boost::iequals(key, "root")) return std::nullopt;
    std::vector<std::string> parts;
    boost::split(parts, key, boost::is_any_of("."));
    for (const std::string& part : parts) {
      if (part.empty()) continue;
      // A part holds no ".", so with "." as the separator it is one name, whatever else it holds.
      boost::property_tree::ptree child =
          node.get_child(boost::property_tree::ptree::path_type(part, '.'));
      node = child;
    }
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

}  // namespace

boost::property_tree::ptree ReadJson::Read(const std::filesystem::path& file, const std::string& key) {
  boost::property_tree::ptree result;
  ReadAndUse(file, key, [&](const boost::property_tree::ptree& node) { result = node; });
  return result;
}

void ReadJson::ReadAndUse(const std::filesystem::path& file, const std::string& key,
                          const std::function<void(const boost::property_tree::ptree&)>& use) {
  std::optional<std::string> failure;
  std::exception_ptr use_failed;
  {
    // A box waits for the user, so it is shown after the turn is given back.
    const ReadingTurn turn;
    boost::property_tree::ptree node;
    failure = ReadNode(file, key, node);
    try {
      use(node);
    } catch (...) {
      use_failed = std::current_exception();
    }
  }
  if (failure) MessageUtils::ShowMessage(*failure, kReadJsonCaption);
  if (use_failed) std::rethrow_exception(use_failed);
}

}  // namespace bx
