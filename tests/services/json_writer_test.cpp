// The system's JSON writer: the exact text of the lists and the array texts,
// its escaping byte by byte, and that Boost's reader takes its output back.
#include "services/json_writer.h"
#include "services/read_json.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <boost/property_tree/json_parser.hpp>

namespace {

using boost::property_tree::ptree;
namespace fs = std::filesystem;

// Key splits paths at '|' instead of '.', so a name with dots or slashes stays one key:
// "file|brelt/update" is the member "brelt/update" inside "file".
ptree::path_type Key(const std::string& name) { return ptree::path_type(name, '|'); }

// Parses with Boost's read_json; text it cannot read throws json_parser_error out of the test.
ptree ReadBack(const std::string& text) {
  std::istringstream in(text);
  ptree tree;
  boost::property_tree::read_json(in, tree);
  return tree;
}

TEST(JsonWriterTest, EmptyDocumentIsTwoBraces) {
  // An empty tree has no members, so only the braces are written, each followed by a newline.
  EXPECT_EQ(bx::JsonWriter::Text(ptree()), "{\n}\n");
}

TEST(JsonWriterTest, UpdateListWithOneFileIsSevenLines) {
  ptree list;
  // The slash in the key and those in the URL below are all written escaped as "\/"; an object's
  // opening brace goes on its own line, indented like its name.
  list.put(Key("file|brelt/update"), "0123456789abcdef0123456789abcdef");
  list.put("downloadurl", "http://host/sites/x");
  EXPECT_EQ(bx::JsonWriter::Text(list),
            "{\n"
            "    \"file\":\n"
            "    {\n"
            "        \"brelt\\/update\": \"0123456789abcdef0123456789abcdef\"\n"
            "    },\n"
            "    \"downloadurl\": \"http:\\/\\/host\\/sites\\/x\"\n"
            "}\n");
}

TEST(JsonWriterTest, MemberWithoutMembersIsAnEmptyString) {
  ptree list;
  // A child with neither data nor children is written as "" and not as an empty object.
  list.put_child("file", ptree());
  EXPECT_EQ(bx::JsonWriter::Text(list), "{\n    \"file\": \"\"\n}\n");
}

TEST(JsonWriterTest, DeeperObjectsAndArraysIndentByLevel) {
  ptree array;
  // Children with empty keys make a node an array; its first element is a plain value, its second
  // an object.
  array.push_back({"", ptree("a")});
  ptree element;
  element.put("k", "v");
  array.push_back({"", element});
  ptree document;
  // The dotted path makes three nested objects, and each level indents four more spaces.
  document.put("x.y.z", "1");
  document.add_child("list", array);
  EXPECT_EQ(bx::JsonWriter::Text(document),
            "{\n"
            "    \"x\":\n"
            "    {\n"
            "        \"y\":\n"
            "        {\n"
            "            \"z\": \"1\"\n"
            "        }\n"
            "    },\n"
            "    \"list\":\n"
            "    [\n"
            "        \"a\",\n"
            "        {\n"
            "            \"k\": \"v\"\n"
            "        }\n"
            "    ]\n"
            "}\n");
}

TEST(JsonWriterTest, NodeTextGivesTheArrayOfATopLevelMember) {
  ptree items;
  items.push_back({"", ptree("a")});
  items.push_back({"", ptree("b")});
  // At level 1 the elements get 8 spaces and the closing bracket 4, with no newline at the end, so
  // the text fits as the value of a top-level member.
  EXPECT_EQ(bx::JsonWriter::NodeText(items, 1), "[\n        \"a\",\n        \"b\"\n    ]");
}

TEST(JsonWriterTest, DocumentWithEmptyKeysStaysAnObject) {
  ptree document;
  // The root is written as an object even when its children have empty keys, which gives a member
  // named "".
  document.push_back({"", ptree("a")});
  EXPECT_EQ(bx::JsonWriter::Text(document), "{\n    \"\": \"a\"\n}\n");
}

TEST(JsonWriterTest, EscapesEveryByteAsTheListsNeed) {
  struct Case {
    std::string bytes;
    std::string written;
  };
  const Case cases[] = {
      {" !#.0[]~", " !#.0[]~"},
      {"\x7f", "\x7f"},
      {"\"", "\\\""},
      {"\\", "\\\\"},
      {"/", "\\/"},
      {"\b\f\n\r", "\\b\\f\\n\\r"},
      {"\t", "\\u0009"},
      {std::string(1, '\0'), "\\u0000"},
      {"\x1f", "\\u001F"},
      {"\xc3\xa9", "\\u00C3\\u00A9"},
      {"\xff", "\\u00FF"},
  };
  // Each case is checked as a bare string and as both key and value, so keys and values share one
  // escaping.
  for (const Case& c : cases) {
    EXPECT_EQ(bx::JsonWriter::QuotedString(c.bytes), "\"" + c.written + "\"") << c.written;
    ptree document;
    document.put(Key(c.bytes), c.bytes);
    EXPECT_EQ(bx::JsonWriter::Text(document),
              "{\n    \"" + c.written + "\": \"" + c.written + "\"\n}\n");
  }
}

// The multi-file upload's form fields: the same form over UTF-16 text.
TEST(JsonWriterTest, EscapesEachUtf16UnitAboveU00FFForTheUploadFields) {
  struct Case {
    std::string bytes;
    std::string written;
  };
  const Case cases[] = {
      {" !#.0[]~\x7f", " !#.0[]~\x7f"},
      {"\"\\/\b\f\n\r", "\\\"\\\\\\/\\b\\f\\n\\r"},
      {"\t\x1f", "\\u0009\\u001F"},
      {"\xc2\x80\xc3\xa9\xc3\xbf", "\xc2\x80\xc3\xa9\xc3\xbf"},                 // U+0080, U+00E9, U+00FF
      {"\xc4\x80\xe4\xb8\xad\xef\xbf\xbf", "\\u0100\\u4E2D\\uFFFF"},            // U+0100, U+4E2D, U+FFFF
      {"\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf", "\\uD83D\\uDE00\\uDBFF\\uDFFF"},  // U+1F600, U+10FFFF
      {"a\xff" "b\xc3", "a\\u00FFb\\u00C3"},                                     // bytes that are not UTF-8
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bx::JsonWriter::QuotedString(c.bytes, bx::JsonEscapes::kEachUtf16Unit), "\"" + c.written + "\"")
        << c.written;
    ptree document;
    // The "k|" prefix nests the pair one level down, hence the outer "k" object and the 8-space
    // indent expected below.
    document.put(Key("k|" + c.bytes), c.bytes);
    EXPECT_EQ(bx::JsonWriter::Text(document, bx::JsonEscapes::kEachUtf16Unit),
              "{\n    \"k\":\n    {\n        \"" + c.written + "\": \"" + c.written + "\"\n    }\n}\n");
  }
}

TEST(JsonWriterTest, BoostReaderReadsAsciiTextBack) {
  // Dots, a slash, quotes, a backslash and control bytes in one name; the '|' path keeps it a
  // single member, and read_json must decode every escape back to these bytes.
  const std::string name = "dir.with.dots/a \"q\" \\ \b\f\n\r\t.txt";
  ptree list;
  list.put(Key("file|" + name), "digest");
  list.put("downloadurl", "http://h/p");
  const ptree read = ReadBack(bx::JsonWriter::Text(list));
  EXPECT_EQ(read.get<std::string>(Key("file|" + name)), "digest");
  EXPECT_EQ(read.get<std::string>("downloadurl"), "http://h/p");
}

TEST(JsonWriterTest, RefusesTreesThatJsonCannotHold) {
  ptree value_on_root("text");
  // A root with data and no children cannot be written as an object, and a node holding both a
  // value and a child cannot be written at all; both throw.
  EXPECT_THROW(bx::JsonWriter::Text(value_on_root), boost::property_tree::json_parser_error);
  ptree both;
  both.put("a", "value");
  both.put("a.b", "child");
  EXPECT_THROW(bx::JsonWriter::Text(both), boost::property_tree::json_parser_error);
}

class JsonWriterFileTest : public ::testing::Test {
 protected:
  brelt_test::TempFolder temp_;
  // Declared after temp_, so the folder exists before its path is copied.
  const fs::path folder_{temp_.path().string()};
};

// The lists are read back with the system's reader and written again at every
// update: a name must come back as the same bytes, however it was escaped.
TEST_F(JsonWriterFileTest, ListsReadBackAndRewriteToTheSameBytes) {
  const std::vector<std::string> names = {
      "m\xC3\xB6" "bel/st\xC3\xBC" "hle.png",  // UTF-8 written as one escape per byte
      "literal \\u00e9 text",             // a backslash before "u00e9" that is text
      "brelt/update"};
  ptree list;
  for (const std::string& name : names) list.put(Key("file|" + name), "d-" + name);
  list.put("downloadurl", "http://127.0.0.1/x");
  const fs::path file = folder_ / "version.list";
  // WriteFile returns true once the whole text is written.
  ASSERT_TRUE(bx::JsonWriter::WriteFile(file, list));
  const std::string written = brelt_test::ReadFile(file.string());

  // With "root" the whole document comes back, so the names are found under "file".
  const ptree read = bx::ReadJson().Read(file, "root");
  for (const std::string& name : names)
    EXPECT_EQ(read.get<std::string>(Key("file|" + name), "missing"), "d-" + name) << name;
  // Writing the read tree again must give the same bytes, which holds only if every escape written
  // the first time decodes to the exact name.
  ASSERT_TRUE(bx::JsonWriter::WriteFile(file, read));
  EXPECT_EQ(brelt_test::ReadFile(file.string()), written);
}

// Every name that the reader accepts, in any form another writer may have
// used, is written and read back as the same bytes: raw sequences the parser
// takes although they are not strict UTF-8 (overlong C0/C1 and E0 forms,
// surrogates, leads up to F7), escapes of characters, escapes of single bytes
// and control characters.
TEST_F(JsonWriterFileTest, EveryNameTheReaderAcceptsSurvivesARewrite) {
  const std::vector<std::string> names = {
      "\xC0\x80", "a\xC1\xBFz", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xF7\xBF\xBF\xBF",
      "\xC3\xA9\xC0\xAF/x", "\\u00e9", "\\u00C3\\u00A9", "\\u00C3z", "\\u00ff", "\\u0001\\t", "\\ud83d\\ude00"};
  std::string text = "{\"file\": {";
  for (size_t i = 0; i < names.size(); ++i) text += (i ? ", \"" : "\"") + names[i] + "\": \"" + names[i] + "\"";
  const fs::path file = folder_ / "version.list";
  brelt_test::WriteFile(file.string(), text + "}}");

  // With "file" only that member's children come back; checking the count first keeps the paired
  // walk below within bounds.
  const ptree first = bx::ReadJson().Read(file, "file");
  ASSERT_EQ(first.size(), names.size());
  ASSERT_TRUE(bx::JsonWriter::WriteFile(file, first));
  const ptree second = bx::ReadJson().Read(file, "root");
  ASSERT_EQ(second.size(), first.size());
  // Compared in order, so the rewrite must keep both the member order and the exact key bytes.
  auto read = second.begin();
  for (const auto& [name, value] : first) {
    EXPECT_EQ(read->first, name) << bx::JsonWriter::QuotedString(name);
    EXPECT_EQ(read->second.data(), value.data());
    ++read;
  }
}

TEST_F(JsonWriterFileTest, ReplacesTheFileWithExactlyTheText) {
  const fs::path file = folder_ / "version.list";
  // A longer file is put there first, so any leftover tail from a write that did not truncate
  // would show.
  std::ofstream(file) << std::string(500, 'x');
  ptree list;
  list.put(Key("file|a/b.txt"), "d");
  ASSERT_TRUE(bx::JsonWriter::WriteFile(file, list));
  EXPECT_EQ(brelt_test::ReadFile(file.string()), bx::JsonWriter::Text(list));
}

TEST_F(JsonWriterFileTest, ReportsAFileThatCannotBeWritten) {
  // A missing parent folder and a path that is a folder both give false instead of throwing.
  EXPECT_FALSE(bx::JsonWriter::WriteFile(folder_ / "missing" / "version.list", ptree()));
  EXPECT_FALSE(bx::JsonWriter::WriteFile(folder_, ptree()));
}

}  // namespace
