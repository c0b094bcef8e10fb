// The layout of the content cache and the text of its index.
#include "services/content_cache.h"

#include <filesystem>
#include <algorithm>

#include <boost/algorithm/string/split.hpp>
#include <boost/property_tree/ptree.hpp>

#include "services/json_writer.h"
#include "services/path_encoding.h"

namespace fs = std::filesystem;

namespace {

// One row per content type; the functions below reach a row only through FindType and read its
// fields as they stand, with the extensions joined by "|" in the order they are tried.
struct ContentType {
  const char* word;
  const char* folder;
  const char* extensions;
  const char* index_extension;
  const char* key_name;  // between "tk" and "Cache"
};

const ContentType kContentTypes[] = {
    {"room", "roomlib", ".sh3d", ".sh3d", "Room"},
    {"furniture", "furniture", ".sh3f", ".sh3f", "Furniture"},
    {"texture", "textures", ".jpg|.jpeg|.png|.bmp|.gif", ".json", "Texture"},
    {"sroom", "apartment", ".sh3d", ".sh3d", "Apartment"},
};

// Exact, case-sensitive match by linear scan; nullptr for an unknown word, which each caller turns
// into false or an empty text.
const ContentType* FindType(const std::string& word) {
  for (const ContentType& type : kContentTypes) {
    if (word == type.word) return &type;
  }
  return nullptr;
}

}  // namespace

bool CacheDirOfType(const CefString& app_data_folder, const std::string& type, fs::path& dir) {
  const ContentType* found = FindType(type);
  if (!found) return false;
  // The type folder is a sibling of the application-data folder, e.g. "/u/app/data" with
  // "furniture" gives "/u/app/furniture".
  dir = fs::path(app_data_folder.ToString()).parent_path() / found->folder;
  return true;
}

std::string CacheExtensionsOfType(const std::string& type) {
  const ContentType* found = FindType(type);
  return found ? found->extensions : "";
}

std::string CacheIndexExtensionOfType(const std::string& type) {
  const ContentType* found = FindType(type);
  return found ? found->index_extension : "";
}

std::string CacheIndexKeyOfType(const std::string& type) {
  const ContentType* found = FindType(type);
  // For example "room" gives "tkRoomCache".
  return found ? std::string("tk") + found->key_name + "Cache" : "";
}

std::vector<std::string> SplitCacheExtensions(const std::string& type) {
  std::vector<std::string> extensions;
  const std::string joined = CacheExtensionsOfType(type);
  // Guarded because splitting an empty text yields one empty piece; an unknown type thus gives no
  // extensions at all. "texture" gives five.
  if (!joined.empty()) boost::split(extensions, joined, [](char c) { return c == '|'; });
  return extensions;
}

std::string ToJsonArray(const std::vector<std::string>& items) {
  // The empty list is answered directly, without going through the writer.
  if (items.empty()) return "[]";
  boost::property_tree::ptree array;
  for (const std::string& item : items) array.push_back({"", boost::property_tree::ptree(item)});
  // An array that is a member of a top-level object, as the writer lays it out.
  return bx::JsonWriter::NodeText(array, 1);
}

std::vector<std::string> SplitIndexText(const std::string& text) {
  std::vector<std::string> pieces;
  // "a,,b" gives three pieces with an empty middle one, and "" gives one empty piece; RemoveListed
  // drops them.
  boost::split(pieces, text, [](char c) { return c == ','; });
  return pieces;
}

bool IsUsableIdentifier(const std::string& identifier) {
  return identifier != "." && identifier != ".." && identifier.find('/') == std::string::npos &&
         identifier.find('\0') == std::string::npos;
}

std::optional<fs::path> FindCachedContent(const fs::path& cache_dir, const std::string& type,
                                          const std::string& identifier) {
  // Tried in table order, so the first extension with both files wins: with "x.jpg" and "x.png"
  // both present, "x.jpg" is returned.
  for (const std::string& extension : SplitCacheExtensions(type)) {
    const fs::path content = bx::JoinBelow(cache_dir, identifier + extension);
    // fs::exists throws for every failure other than absence.
    if (fs::exists(content) && fs::exists(CachedDescription(cache_dir, identifier))) return content;
  }
  return std::nullopt;
}

fs::path CachedDescription(const fs::path& cache_dir, const std::string& identifier) {
  return bx::JoinBelow(cache_dir, identifier + ".json");
}

std::vector<fs::path> CachedItemFiles(const fs::path& cache_dir, const std::string& type,
                                      const std::string& identifier) {
  // The description comes first, ahead of the content extensions.
  std::vector<fs::path> files{CachedDescription(cache_dir, identifier)};
  for (const std::string& extension : SplitCacheExtensions(type)) files.push_back(bx::JoinBelow(cache_dir, identifier + extension));
  return files;
}

std::vector<std::string> RemoveListed(const std::vector<std::string>& pieces,
                                      const std::vector<std::string>& identifiers) {
  std::vector<std::string> kept;
  for (const std::string& piece : pieces) {
    // Each piece is searched for in the whole of `identifiers`, so the cost grows with both
    // lengths.
    if (!piece.empty() && std::find(identifiers.begin(), identifiers.end(), piece) == identifiers.end()) {
      kept.push_back(piece);
    }
  }
  return kept;
}

std::vector<std::string> ListCachedIdentifiers(const fs::path& cache_dir, const std::string& index_extension) {
  std::vector<std::string> identifiers;
  // Only the folder's direct entries, folders among them, are looked at; nothing is walked below.
  for (const fs::directory_entry& entry : fs::directory_iterator(cache_dir)) {
    const std::string name = entry.path().filename().string();
    // The last dot splits off the extension: "a.b.sh3d" gives "a.b", and a name with no dot is
    // skipped.
    const size_t dot = name.rfind('.');
    // Compared exactly and case-sensitively, so "x.SH3D" does not match ".sh3d".
    if (dot != std::string::npos && name.compare(dot, std::string::npos, index_extension) == 0) {
      identifiers.push_back(name.substr(0, dot));
    }
  }
  return identifiers;
}
