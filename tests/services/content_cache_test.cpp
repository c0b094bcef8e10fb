// The layout of the content cache and the text of its index: the type table,
// the array text byte for byte, the identifiers that may become file names,
// finding a cached item and listing a cache folder.
#include "services/content_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using brelt_test::WriteFile;

TEST(ContentCache, EachTypeHasItsFolderExtensionsAndKey) {
  struct Row {
    std::string type, folder, extensions, index_extension, key;
  };
  // The last four rows show an exact, case-sensitive match on the type: "Room", " room", "rooms"
  // and "" get no folder, extensions or key, and the path passed in keeps its value.
  const Row rows[] = {
      {"room", "/data/roomlib", ".sh3d", ".sh3d", "tkRoomCache"},
      {"furniture", "/data/furniture", ".sh3f", ".sh3f", "tkFurnitureCache"},
      {"texture", "/data/textures", ".jpg|.jpeg|.png|.bmp|.gif", ".json", "tkTextureCache"},
      {"sroom", "/data/apartment", ".sh3d", ".sh3d", "tkApartmentCache"},
      {"Room", "unchanged", "", "", ""},
      {" room", "unchanged", "", "", ""},
      {"rooms", "unchanged", "", "", ""},
      {"", "unchanged", "", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    fs::path dir("unchanged");
    EXPECT_EQ(row.key != "", CacheDirOfType("/data/appdata", row.type, dir));
    EXPECT_EQ(row.folder, dir.string());
    EXPECT_EQ(row.extensions, CacheExtensionsOfType(row.type));
    EXPECT_EQ(row.index_extension, CacheIndexExtensionOfType(row.type));
    EXPECT_EQ(row.key, CacheIndexKeyOfType(row.type));
  }
  // A folder with a trailing separator counts as its own parent.
  fs::path dir;
  // For "/data/appdata" the folder lands beside it as "/data/roomlib"; with the trailing separator
  // it lands inside, as "/data/appdata/roomlib".
  CacheDirOfType("/data/appdata/", "room", dir);
  EXPECT_EQ("/data/appdata/roomlib", dir.string());
}

TEST(ContentCache, ToJsonArrayIsTheWritersArrayText) {
  EXPECT_EQ("[]", ToJsonArray({}));
  // Each element sits on its own line indented eight spaces, with the closing bracket indented
  // four; only the empty array stays on one line.
  EXPECT_EQ("[\n        \"\"\n    ]", ToJsonArray({""}));
  EXPECT_EQ("[\n        \"a\",\n        \"b\"\n    ]", ToJsonArray({"a", "b"}));
  EXPECT_EQ("[\n        \"],[,\\\"\\\\\\/\"\n    ]", ToJsonArray({"],[,\"\\/"}));
  EXPECT_EQ("[\n        \"\\b\\f\\n\\r\\u0009\\u0000\\u00C3\\u00A9~\"\n    ]",
            ToJsonArray({std::string("\b\f\n\r\t\0\xC3\xA9~", 9)}));
}

TEST(ContentCache, IndexTextsSplitAndLoseTheListedPieces) {
  // Empty pieces survive splitting, so an empty text gives one empty identifier; RemoveListed
  // drops every copy of a listed piece and every empty piece, and keeps the rest in order, repeats
  // included.
  EXPECT_EQ((std::vector<std::string>{"a", "", "b"}), SplitIndexText("a,,b"));
  EXPECT_EQ((std::vector<std::string>{""}), SplitIndexText(""));
  EXPECT_EQ((std::vector<std::string>{"a", "c"}), RemoveListed(SplitIndexText("a,b,c"), {"b", "x"}));
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), RemoveListed(SplitIndexText("a,,b"), {"x"}));
  EXPECT_EQ((std::vector<std::string>{"a", "a"}), RemoveListed(SplitIndexText("b,a,b,a"), {"b"}));
}

TEST(ContentCache, OnlyIdentifiersThatStayInTheirFolderAreUsable) {
  const std::vector<std::string> unusable{".", "..", "a/b", "/abs", "../x", std::string("a\0b", 3)};
  for (const std::string& bad : unusable) {
    EXPECT_FALSE(IsUsableIdentifier(bad)) << bad;
  }
  // The empty identifier is usable here, and "\", a leading dot or "..." are ordinary characters
  // in a file name.
  for (const char* good : {"", "0a6b2e7c-1111-4c3e-9d2a-aaaaaaaaaaaa", "...", "a\\b", ".hidden", "a b"}) {
    EXPECT_TRUE(IsUsableIdentifier(good)) << good;
  }
}

TEST(ContentCache, AnItemIsCachedWhenAContentFileAndItsDescriptionLieThere) {
  brelt_test::TempFolder cache;
  WriteFile(cache.path() / "f.sh3f", "");
  WriteFile(cache.path() / "t.png", "");
  WriteFile(cache.path() / "t.gif", "");
  WriteFile(cache.path() / "t.json", "");
  // Only texture "t" has its t.json beside a content file; f.sh3f alone makes no cached furniture,
  // and room "t" has no t.sh3d. Of t.png and t.gif, t.png is returned.
  EXPECT_FALSE(FindCachedContent(cache.path(), "furniture", "f"));
  EXPECT_EQ(cache.path() / "t.png", FindCachedContent(cache.path(), "texture", "t"));
  EXPECT_FALSE(FindCachedContent(cache.path(), "room", "t"));
  EXPECT_FALSE(FindCachedContent(cache.path(), "Room", "t"));
  // The cache path taken by a file holds nothing.
  EXPECT_FALSE(FindCachedContent(cache.path() / "t.png", "texture", "t"));
  // Every path the item may take is listed, present or not: the description first, then one per
  // content extension in table order.
  EXPECT_EQ((std::vector<fs::path>{cache.path() / "t.json", cache.path() / "t.jpg", cache.path() / "t.jpeg",
                                   cache.path() / "t.png", cache.path() / "t.bmp", cache.path() / "t.gif"}),
            CachedItemFiles(cache.path(), "texture", "t"));
}

TEST(ContentCache, AListingCountsTheEntriesWithTheIndexExtension) {
  brelt_test::TempFolder cache;
  for (const char* name : {"a.png", "a.json", "b.json", "c.jpg", "X.SH3D", "y.sh3d.json", "r.sh3d", ".json"}) {
    WriteFile(cache.path() / name, "");
  }
  fs::create_directories(cache.path() / "folder.sh3d/inner.sh3d");
  auto sorted = [](std::vector<std::string> list) {
    std::sort(list.begin(), list.end());
    return list;
  };
  // Only an exact, case-sensitive last extension is stripped: X.SH3D is skipped, y.sh3d.json gives
  // "y.sh3d" and ".json" gives "". Only direct entries count, so folder.sh3d gives "folder" and
  // inner.sh3d nothing.
  EXPECT_EQ((std::vector<std::string>{"", "a", "b", "y.sh3d"}), sorted(ListCachedIdentifiers(cache.path(), ".json")));
  EXPECT_EQ((std::vector<std::string>{"folder", "r"}), sorted(ListCachedIdentifiers(cache.path(), ".sh3d")));
  // A missing folder throws instead of listing nothing.
  EXPECT_THROW(ListCachedIdentifiers(cache.path() / "missing", ".sh3d"), fs::filesystem_error);
}

}  // namespace
