// Reading JSON files: the whole document or a node by dotted key, and one box
// with the reader's caption for each failure.
#include "services/read_json.h"

#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>
#include <sstream>

#include "platform/message_box.h"
#include "services/path_encoding.h"
#include "tests/support/fifo_swap.h"
#include "tests/support/temp_folder.h"

namespace bx {
namespace {

using boost::property_tree::ptree;
using brelt_test::TempFolder;

const char kDocument[] = R"({"A": {"B": {"c": "1"}, "d": "2"}, "e": "3", "p|q": {"r": "1"}, "p": {"q": {"s": "2"}}})";

std::string Json(const ptree& tree) {
  std::ostringstream out;
  boost::property_tree::write_json(out, tree, false);
  return out.str();
}

std::string Json(const std::string& text) {
  std::istringstream in(text);
  ptree tree;
  boost::property_tree::read_json(in, tree);
  return Json(tree);
}

class ReadJsonTest : public ::testing::Test {
 protected:
  ptree Read(const std::string& file, const std::string& key) {
    return ReadJson().Read(std::filesystem::path(file), key);
  }
  std::vector<platform::MessageBoxRecord> Boxes() const { return recorder_.Records(); }

  TempFolder folder_;
  platform::ScopedMessageBoxRecorder recorder_;
};

TEST_F(ReadJsonTest, KeysSelectTheWholeDocumentOrANode) {
  const std::string file = folder_ / "doc.json";
  brelt_test::WriteFile(file, kDocument);
  struct Case {
    std::string key;
    std::string expected;
  } cases[] = {
      {"root", kDocument},      {"ROOT", kDocument},       {"Root", kDocument},
      {"", kDocument},          {".", kDocument},          {"A", R"({"B":{"c":"1"},"d":"2"})"},
      {"A.B", R"({"c":"1"})"},  {"A..B", R"({"c":"1"})"},  {".A.B.", R"({"c":"1"})"},
      {"p|q", R"({"r":"1"})"},  {"p.q", R"({"s":"2"})"},  // only "." separates names
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Json(Read(file, c.key)), Json(c.expected)) << "key " << c.key;
  }
  EXPECT_EQ(Read(file, "e").data(), "3");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(ReadJsonTest, MissingChildShowsNoSuchNodeAndGivesTheNodeReachedSoFar) {
  const std::string file = folder_ / "doc.json";
  brelt_test::WriteFile(file, kDocument);
  EXPECT_EQ(Json(Read(file, "A.X")), Json(R"({"B":{"c":"1"},"d":"2"})"));
  EXPECT_EQ(Json(Read(file, "X")), Json(kDocument));
  EXPECT_EQ(Json(Read(file, "a.B")), Json(kDocument));  // names are case-sensitive
  std::vector<platform::MessageBoxRecord> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].caption, "Read Json Utils System Error : ");
  EXPECT_EQ(boxes[0].text, "No such node (X)");
  EXPECT_EQ(boxes[1].text, "No such node (X)");
  EXPECT_EQ(boxes[2].text, "No such node (a)");
}

TEST_F(ReadJsonTest, FailuresShowOneBoxEachAndGiveAnEmptyTree) {
  brelt_test::WriteFile(folder_ / "empty.json", "");
  brelt_test::WriteFile(folder_ / "broken.json", "{\"a\": ");
  const std::string fifo = folder_ / "fifo.json";
  brelt_test::ReleasedFifo releaser(fifo);
  struct Case {
    std::string file;
    std::string text_start;
  } cases[] = {
      {folder_ / "missing.json", "File Path is not exists !"},
      {folder_ / "no/such/folder/x.json", "File Path is not exists !"},
      {folder_.path().string(), "Open File is Failed !"},
      {fifo, "Open File is Failed !"},
      // The parser reads from memory, so its text names no file.
      {folder_ / "empty.json", "<unspecified file>(1): expected"},
      {folder_ / "broken.json", "<unspecified file>(1): expected value"},
  };
  for (const Case& c : cases) {
    platform::ScopedMessageBoxRecorder recorder;
    EXPECT_TRUE(Read(c.file, "root").empty()) << c.file;
    std::vector<platform::MessageBoxRecord> boxes = recorder.Records();
    ASSERT_EQ(boxes.size(), 1u) << c.file;
    EXPECT_EQ(boxes[0].caption, "Read Json Utils System Error : ");
    EXPECT_NE(boxes[0].text.find(c.text_start), std::string::npos) << boxes[0].text;
  }
}

// A FIFO put in the file's place after the reader looked at it must not
// stall the reader: every read ends, with the document or the reader's box.
TEST_F(ReadJsonTest, AFifoSwappedInAtAnyMomentNeverStallsTheReader) {
  const std::filesystem::path file = folder_ / "swapped.json";
  EXPECT_TRUE(brelt_test::ReadsEndWhileAFifoIsSwappedIn(file, kDocument, [&] { Read(file, "root"); }));
}

TEST_F(ReadJsonTest, WindowsLineEndsAndNonAsciiNamesRead) {
  const std::string file = folder_ / "r\xC3\xA9sum\xC3\xA9 \xE6\x96\x87.json";
  brelt_test::WriteFile(file, "{\r\n  \"file\": {\r\n    \"a b\": \"x\"\r\n  }\r\n}\r\n");
  EXPECT_EQ(Read(file, "file").get<std::string>(ptree::path_type("a b", '|')), "x");
  EXPECT_TRUE(Boxes().empty());
}

// Escapes of bytes that spell UTF-8 (the system's own lists) come back as
// those bytes; an escape that stands for a character (another writer's) comes
// back as that character.
TEST_F(ReadJsonTest, EscapedNonAsciiTextReadsAsUtf8) {
  const std::string file = folder_ / "escapes.json";
  brelt_test::WriteFile(file,
                        R"({"own": "m\u00C3\u00B6bel", "other": "caf\u00e9", )"
                        R"("half": "x\u00C3y", "text": "a\\u00C3\u00B6"})");
  const ptree read = Read(file, "root");
  EXPECT_EQ(read.get<std::string>("own"), "m\xC3\xB6" "bel");
  EXPECT_EQ(read.get<std::string>("other"), "caf\xC3\xA9");
  EXPECT_EQ(read.get<std::string>("half"), "x\xC3\x83y");
  EXPECT_EQ(read.get<std::string>("text"), "a\\u00C3\xC2\xB6");
  EXPECT_TRUE(Boxes().empty());
}

// Text nested far deeper than any list is refused before the recursive
// parser sees it; a list nested as deep as the limit, and brackets inside
// strings, still read.
TEST_F(ReadJsonTest, DeepNestingIsRefusedWithTheReadersBox) {
  const std::string deep = std::string(35000, '[') + std::string(35000, ']');
  brelt_test::WriteFile(folder_ / "deep.json", "{\"file\": " + deep + "}");
  EXPECT_TRUE(Read(folder_ / "deep.json", "root").empty());
  std::vector<platform::MessageBoxRecord> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Read Json Utils System Error : ");
  EXPECT_NE(boxes[0].text.find("nesting deeper than 256 levels"), std::string::npos) << boxes[0].text;

  const std::string brackets(10000, '[');
  const std::string at_limit = std::string(255, '[') + "\"x\"" + std::string(255, ']');
  brelt_test::WriteFile(folder_ / "limit.json",
                        "{\"a\": " + at_limit + ", \"s\": \"" + brackets + "\\\"{\"}");
  const ptree read = Read(folder_ / "limit.json", "root");
  EXPECT_EQ(read.get<std::string>("s"), brackets + "\"{");
  EXPECT_EQ(Boxes().size(), 1u);
}

// A file name that is not UTF-8 is read by its bytes; no wide text can name it.
TEST_F(ReadJsonTest, PathOfBytesReadsAFileWhoseNameIsNotUtf8) {
  const std::filesystem::path file = folder_ / "update\xFF\xFE.list";
  brelt_test::WriteFile(file.string(), "{\"file\": {\"a\": \"1\"}}");
  EXPECT_EQ(ReadJson().Read(file, "file").get<std::string>("a"), "1");
  EXPECT_TRUE(Boxes().empty());
}

}  // namespace
}  // namespace bx
