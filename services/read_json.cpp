// Reads JSON files for the update lists, version lists and the page's JSON
// files; boxes use the caption of the JSON reader.
#include "services/read_json.h"

// Boost's JSON parser still includes the old bind header; keep its global
// placeholders without the deprecation note in every build.
#define BOOST_BIND_GLOBAL_PLACEHOLDERS

#include <boost/algorithm/string/predicate.hpp>
#include <cctype>
#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <fstream>
#include <sstream>

#include "services/message_utils.h"
#include "services/path_encoding.h"

namespace bx {
namespace {

std::vector<std::string> SplitAtDots(const std::string& key) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t dot = key.find('.', start);
    parts.push_back(key.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) return parts;
    start = dot + 1;
  }
}

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The system's writer stores every byte of 0x80 and above as an escape
// "\u00XX" of its own. Boost's reader would take such an escape as a
// character and store its UTF-8 form, so a non-ASCII name would change at
// every read and rewrite of a list; the escapes are turned back into the
// bytes they stand for before parsing. An escaped backslash is passed over
// whole, so a "\\u00e9" that is text stays text.
std::string RestoreEscapedBytes(const std::string& json) {
  std::string out;
  out.reserve(json.size());
  for (size_t i = 0; i < json.size(); ++i) {
    if (json[i] != '\\' || i + 1 >= json.size()) {
      out += json[i];
      continue;
    }
    const bool byteEscape = json.compare(i + 1, 3, "u00") == 0 && i + 5 < json.size() &&
                            IsHexDigit(json[i + 4]) && IsHexDigit(json[i + 5]) &&
                            std::stoi(json.substr(i + 4, 2), nullptr, 16) >= 0x80;
    if (byteEscape) {
      out += static_cast<char>(std::stoi(json.substr(i + 4, 2), nullptr, 16));
      i += 5;
    } else {
      out += json[i];
      out += json[i + 1];
      ++i;
    }
  }
  return out;
}

}  // namespace

boost::property_tree::ptree ReadJson::Read(const std::wstring& path, const std::string& key) {
  UseUtf8PathEncoding();
  boost::property_tree::ptree result;
  const boost::filesystem::path file = WidePath(path);
  boost::system::error_code error;
  if (!boost::filesystem::exists(file, error)) {
    MessageUtils::ShowMessage("File Path is not exists !", kReadJsonCaption);
    return result;
  }
  try {
    std::ifstream in(file.string(), std::ios::binary);
    // A folder opens as a stream on this platform but cannot be read.
    if (!in.is_open() || boost::filesystem::is_directory(file)) {
      MessageUtils::ShowMessage("Open File is Failed !", kReadJsonCaption);
      return result;
    }
    std::stringstream raw;
    raw << in.rdbuf();
    in.close();
    std::istringstream text(RestoreEscapedBytes(raw.str()));
    boost::property_tree::ptree document;
    boost::property_tree::read_json(text, document);
    result = document;
    if (boost::iequals(key, "root")) return result;
    for (const std::string& part : SplitAtDots(key)) {
      if (part.empty()) continue;
      // get_child takes '|' as the separator so that a part is one name.
      boost::property_tree::ptree child =
          result.get_child(boost::property_tree::ptree::path_type(part, '|'));
      result = child;
    }
  } catch (const std::exception& e) {
    MessageUtils::ShowMessage(e.what(), kReadJsonCaption);
  }
  return result;
}

}  // namespace bx
