// Reading and growing "cacheversion.ini" with the property tree's INI reader
// and writer.
#include "services/cache_version_file.h"

#include <filesystem>
#include <boost/property_tree/ini_parser.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <optional>
#include <sstream>

#include "platform/file_replace.h"
#include "platform/regular_file.h"

namespace fs = std::filesystem;
namespace pt = boost::property_tree;

namespace {

pt::ptree ReadIni(std::istream& in, const fs::path& file) {
  pt::ptree tree;
  try {
    pt::read_ini(in, tree);
  } catch (const pt::ini_parser_error& error) {
    throw pt::ini_parser_error(error.message(), file.string(), error.line());  // name the file in the text
  }
  return tree;
}

// The file is replaced whole: a write cut short by a full disk or a kill must
// not leave a line that the reader rejects at every later call.
void AddKey(pt::ptree& tree, const std::string& key, const fs::path& file) {
  tree.push_back({key, pt::ptree(boost::uuids::to_string(boost::uuids::random_generator()()))});
  std::ostringstream text;
  pt::write_ini(text, tree);
  try {
    platform::ReplaceFileWithBytes(text.str(), file);
  } catch (const fs::filesystem_error&) {
    // Deliberately not reported: a failed write only means another rebuild later.
  }
}

// The file's keys; absent when the file is there but cannot be opened.
std::optional<pt::ptree> ReadKeys(const fs::path& file) {
  if (!fs::exists(file)) return pt::ptree();
  // A folder, FIFO or device there is refused, never waited on or read.
  const std::optional<std::string> bytes = platform::ReadRegularFile(file);
  if (!bytes) return std::nullopt;
  std::istringstream in(*bytes);
  return ReadIni(in, file);
}

}  // namespace

CacheVersionKey FindCacheVersionKey(const fs::path& file, const std::string& key) {
  const std::optional<pt::ptree> tree = ReadKeys(file);
  if (!tree) return CacheVersionKey::kUnreadable;
  return tree->find(key) != tree->not_found() ? CacheVersionKey::kPresent : CacheVersionKey::kMissing;
}

CacheVersionKey EnsureCacheVersionKey(const fs::path& file, const std::string& key) {
  std::optional<pt::ptree> tree = ReadKeys(file);
  if (!tree) return CacheVersionKey::kUnreadable;
  if (tree->find(key) != tree->not_found()) return CacheVersionKey::kPresent;
  AddKey(*tree, key, file);
  return CacheVersionKey::kAdded;
}
