// The system's JSON writer: the fixed pretty form that every stored list and
// every JSON text handed to a page or a peer has, byte for byte.
#include "services/json_writer.h"

#include <boost/locale/utf.hpp>
#include <boost/property_tree/json_parser/error.hpp>
#include <cstdint>

#include "platform/file_replace.h"

namespace bx {
namespace {

using boost::property_tree::ptree;

// Four spaces per level: depth 2 gives eight spaces.
std::string Indent(int depth) { return std::string(4 * static_cast<size_t>(depth), ' '); }

// A root must not carry a value, and no node may carry both a value and members.
bool Representable(const ptree& node, bool is_root) {
  // The root is always written as an object, so a value of its own would have nowhere to go.
  if (is_root && !node.data().empty()) return false;
  if (!node.data().empty() && !node.empty()) return false;
  for (const auto& member : node) {
    if (!Representable(member.second, false)) return false;
  }
  return true;
}

// An array is a node whose members all have empty keys; an empty node also passes, but AppendNode
// writes empty nodes as strings first.
bool IsArray(const ptree& node) { return node.count(std::string()) == node.size(); }

void AppendNode(std::string& out, const ptree& node, int depth, JsonEscapes escapes);

void AppendArray(std::string& out, const ptree& node, int depth, JsonEscapes escapes) {
  out += "[\n";
  for (auto it = node.begin(); it != node.end(); ++it) {
    out += Indent(depth + 1);
    AppendNode(out, it->second, depth + 1, escapes);
    // A comma follows every element except the last.
    if (std::next(it) != node.end()) out += ',';
    out += '\n';
  }
  out += Indent(depth);
  out += ']';
}

void AppendObject(std::string& out, const ptree& node, int depth, JsonEscapes escapes) {
  out += "{\n";
  for (auto it = node.begin(); it != node.end(); ++it) {
    out += Indent(depth + 1);
    out += JsonWriter::QuotedString(it->first, escapes);
    out += ':';
    // A member without members of its own is a string and stays on the key's line, as `"key":
    // "value"`.
    if (it->second.empty()) {
      out += ' ';
    } else {
      // A nested object or array opens on a line of its own.
      out += '\n';
      out += Indent(depth + 1);
    }
    AppendNode(out, it->second, depth + 1, escapes);
    if (std::next(it) != node.end()) out += ',';
    out += '\n';
  }
  out += Indent(depth);
  out += '}';
}

void AppendNode(std::string& out, const ptree& node, int depth, JsonEscapes escapes) {
  // The empty test comes first, so an empty child becomes "" rather than []. Depth 0 always takes
  // the object branch, so an empty root gives "{\n}".
  if (depth > 0 && node.empty()) {
    out += JsonWriter::QuotedString(node.data(), escapes);
  } else if (depth > 0 && IsArray(node)) {
    AppendArray(out, node, depth, escapes);
  } else {
    AppendObject(out, node, depth, escapes);
  }
}

// Printable ASCII and 0x7F, except '"', '/' and '\\', which AppendEscapedByte escapes with a
// backslash.
bool IsPlainByte(unsigned char byte) {
  return byte == 0x20 || byte == 0x21 || (byte >= 0x23 && byte <= 0x2E) ||
         (byte >= 0x30 && byte <= 0x5B) || (byte >= 0x5D && byte <= 0x7F);
}

const char kHexDigits[] = "0123456789ABCDEF";

void AppendEscapedByte(std::string& out, char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (IsPlainByte(byte)) {
    out += c;
  } else if (c == '"' || c == '\\' || c == '/') {
    out += '\\';
    out += c;
  } else if (c == '\b') {
    out += "\\b";
  } else if (c == '\f') {
    out += "\\f";
  } else if (c == '\n') {
    out += "\\n";
  } else if (c == '\r') {
    out += "\\r";
  } else {
    out += "\\u00";
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0F];
  }
}

void AppendEscapedUnit(std::string& out, uint32_t unit) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(unit >> shift) & 0x0F];
}

// The text read as UTF-8 and written as the writer writes UTF-16 text.
void AppendEscapedUtf16(std::string& out, const std::string& text) {
  namespace utf = boost::locale::utf;
  // On success, decode moves `it` past the whole sequence. On failure, `it` is reset to start + 1,
  // so the bad byte is escaped alone and decoding resumes at the next byte.
  for (auto it = text.begin(); it != text.end();) {
    const auto start = it;
    const utf::code_point c = utf::utf_traits<char>::decode(it, text.end());
    if (c == utf::illegal || c == utf::incomplete) {
      AppendEscapedByte(out, *start);
      it = start + 1;
    } else if (c < 0x80) {
      AppendEscapedByte(out, *start);
    } else if (c <= 0xFF) {
      out.append(start, it);
    } else if (c <= 0xFFFF) {
      AppendEscapedUnit(out, c);
    } else {
      // A surrogate pair: U+1F600 gives 0xF600 after subtracting 0x10000, so 0xD83D from the high
      // bits and 0xDE00 from the low ten bits.
      AppendEscapedUnit(out, 0xD800 + ((c - 0x10000) >> 10));
      AppendEscapedUnit(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
}

}  // namespace

std::string JsonWriter::QuotedString(const std::string& bytes, JsonEscapes escapes) {
  std::string out = "\"";
  if (escapes == JsonEscapes::kEachUtf16Unit) {
    AppendEscapedUtf16(out, bytes);
  } else {
    for (const char c : bytes) AppendEscapedByte(out, c);
  }
  out += '"';
  return out;
}

std::string JsonWriter::NodeText(const ptree& node, int depth, JsonEscapes escapes) {
  std::string out;
  AppendNode(out, node, depth, escapes);
  return out;
}

std::string JsonWriter::Text(const ptree& document, JsonEscapes escapes) {
  // The check runs before any writing, so a tree that cannot be represented throws and yields no
  // partial text.
  if (!Representable(document, true)) {
    throw boost::property_tree::json_parser::json_parser_error(
        "ptree contains data that cannot be represented in JSON format", "", 0);
  }
  return NodeText(document, 0, escapes) + '\n';
}

bool JsonWriter::WriteFile(const std::filesystem::path& file, const ptree& document) {
  // Text runs outside the try, so its json_parser_error reaches the caller; only filesystem errors
  // become false.
  const std::string text = Text(document);
  try {
    platform::ReplaceFileWithBytes(text, file);
    return true;
  } catch (const std::filesystem::filesystem_error&) {
    return false;  // the caller reports it; the file is as it was
  }
}

}  // namespace bx
