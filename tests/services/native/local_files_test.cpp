// "getRenderJson", "saveToFile" and "readFromFile" on a standalone page with
// real files: the argument checks of all five file and upload functions, a
// text that comes back unchanged, a save that fails without losing the old
// file, files that cannot be read as text, and the names of "render.json".
#include <gtest/gtest.h>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "services/app_paths.h"
#include "services/native/result_object.h"
#include "services/path_encoding.h"
#include "tests/services/native/native_files_fixture.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/open_file_limit.h"
#include "tests/support/small_disk.h"

namespace {

namespace fs = std::filesystem;
using brelt_test::ReadFile;
using brelt_test::WriteFile;
using brelt_test::JsString;
using brelt_test::NativeFilesTest;

using LocalFiles = NativeFilesTest;


TEST_F(LocalFiles, BadArgumentsThrowAndStartNothing) {
  const char* calls[] = {
      "brelt.getRenderJson()",
      "brelt.getRenderJson(5)",
      "brelt.getRenderJson('key', done, 3)",
      "brelt.getRenderJson(done, 'key')",
      "brelt.saveToFile('text')",
      "brelt.saveToFile(1, done)",
      "brelt.saveToFile(done, 'text')",
      "brelt.readFromFile()",
      "brelt.readFromFile('/a', done, 1)",
      "brelt.readFromFile(1, done)",
      "brelt.upload('/p', 'data')",
      "brelt.upload('/p', 'data', done, 4)",
      "brelt.upload('/p', {}, done)",
      "brelt.multiFileUpload('/p', '{}', '{}')",
      "brelt.multiFileUpload('/p', '{}', '{}', '{}', '{}', done)",
      "brelt.multiFileUpload('/p', '{}', {}, done)",
      "brelt.multiFileUpload('/p', '{}', '{}', 5, done)",
  };
  for (const char* call : calls) EXPECT_EQ("arguments type error!", page_->Throws(call)) << call;
  brelt_test::PumpUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(0, Answers());
  EXPECT_TRUE(boxes_.Records().empty());
}

// A path holding a NUL names no file; the file named by the part before the
// NUL is not read in its place.
TEST_F(LocalFiles, APathHoldingANulNamesNoFile) {
  const fs::path file = folder_.path() / "notes";
  WriteFile(file, "not for this call");
  EXPECT_EQ("{\"suc\":false,\"info\":\"Read file path is not exists ...\"}",
            Answer("brelt.readFromFile(" + JsString(file.string()) + " + '\\u0000.json', done)"));
}

// Line ends, non-ASCII letters and a character beyond U+FFFF (an emoji) are
// written as standard UTF-8 and come back unchanged, with the path from the
// arguments and from the switches alike.
TEST_F(LocalFiles, ASavedTextIsStandardUtf8AndReadsBackUnchanged) {
  const std::string folder = folder_ / "new/deeper";
  SetSwitch("dir", folder);
  SetSwitch("file", "notes.json");
  const std::string text =
      "line one\r\nzweite Zeile: \xC3\xA4\xC3\xB6\xC3\xBC\n\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80\r";
  page_->Run("var text = " + JsString(text) + ";");
  EXPECT_EQ("{\"suc\":true,\"info\":\"save dir to file is success .\"}", Answer("brelt.saveToFile(text, done)"));
  EXPECT_EQ(text, ReadFile(folder + "/notes.json"));
  EXPECT_EQ(std::vector<std::string>{"notes.json"}, brelt_test::NamesIn(folder));  // nothing left beside it

  Answer("brelt.readFromFile(" + JsString(folder + "/notes.json") + ", done)");
  EXPECT_EQ("true", page_->Json("answers[1].suc && answers[1].info === text"));
  Answer("brelt.readFromFile(done)");
  EXPECT_EQ("true", page_->Json("answers[2].suc && answers[2].info === text"));

  // A name of 255 bytes, the most the file system takes.
  const std::string longest = std::string(250, 'n') + ".json";
  SetSwitch("file", longest);
  EXPECT_EQ("{\"suc\":true,\"info\":\"save dir to file is success .\"}", Answer("brelt.saveToFile(text, done)"));
  EXPECT_EQ(text, ReadFile(folder + "/" + longest));
}

TEST_F(LocalFiles, WithoutSwitchesTheTextGoesToTempJsonInTheProgramFolder) {
  const fs::path target = AppPaths::GetInstance()->programFolder / "temp.json";
  WriteFile(target, "an older, longer text");
  EXPECT_EQ("{\"suc\":true,\"info\":\"save dir to file is success .\"}", Answer("brelt.saveToFile('new', done)"));
  EXPECT_EQ("new", ReadFile(target));
  fs::remove(target);
}

// A save that fails leaves the file that was there as it was, and says so.
TEST_F(LocalFiles, AFailedSaveAnswersFailedAndKeepsTheOldFile) {
  const std::string failed = "{\"suc\":false,\"info\":\"save dir to file is failed .\"}";
  SetSwitch("dir", folder_ / "d");
  SetSwitch("file", "kept.json");
  WriteFile(folder_ / "d/kept.json", "old text");

  // The write itself fails after the file opened: the disk takes no more.
  std::string answer;
  {
    const brelt_test::FileSizeLimit full_disk(4);
    answer = Answer("brelt.saveToFile('a text longer than four bytes', done)");
  }
  EXPECT_EQ(failed, answer);
  EXPECT_EQ("old text", ReadFile(folder_ / "d/kept.json"));
  EXPECT_EQ(std::vector<std::string>{"kept.json"}, brelt_test::NamesIn(folder_ / "d"));

  // The name is taken by a folder: it cannot be replaced by a file.
  fs::create_directories(folder_ / "d/taken.json/inside");
  SetSwitch("file", "taken.json");
  EXPECT_EQ(failed, Answer("brelt.saveToFile('text', done)"));
  EXPECT_TRUE(fs::is_directory(folder_ / "d/taken.json/inside"));

  // "dir" is a file, so nothing can be written below it.
  SetSwitch("dir", folder_ / "d/kept.json");
  EXPECT_EQ(failed, Answer("brelt.saveToFile('text', done)"));
  EXPECT_EQ("old text", ReadFile(folder_ / "d/kept.json"));
  EXPECT_EQ((std::vector<std::string>{"kept.json", "taken.json"}), brelt_test::NamesIn(folder_ / "d"));
  EXPECT_TRUE(boxes_.Records().empty());
}

// On a disk that is really full no side file can be made: the save fails
// and says so, the old file stays whole and still reads, and once space is
// free the next save works with nothing of the failed one left.
TEST_F(LocalFiles, ASaveOnAFullDiskFailsAndTheNextOneWorks) {
  brelt_test::SmallDisk disk(256 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  const fs::path file = disk.path() / "kept.json";
  SetSwitch("dir", disk.path().string());
  SetSwitch("file", "kept.json");
  WriteFile(file, "old text");
  disk.Fill();
  EXPECT_EQ("{\"suc\":false,\"info\":\"save dir to file is failed .\"}",
            Answer("brelt.saveToFile('a new text', done)"));
  EXPECT_EQ("old text", ReadFile(file));
  EXPECT_EQ("{\"suc\":true,\"info\":\"old text\"}", Answer("brelt.readFromFile(done)"));

  disk.Free();
  EXPECT_EQ("{\"suc\":true,\"info\":\"save dir to file is success .\"}",
            Answer("brelt.saveToFile('a new text', done)"));
  EXPECT_EQ("a new text", ReadFile(file));
  EXPECT_EQ(std::vector<std::string>{"kept.json"}, brelt_test::NamesIn(disk.path()));
  EXPECT_TRUE(boxes_.Records().empty());
}

TEST_F(LocalFiles, ReadingWhatIsNotAReadableFileAnswersWithoutBlocking) {
  const std::string fifo = folder_ / "pipe";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  struct Case {
    std::string call;
    std::string answer;
  } cases[] = {
      {"brelt.readFromFile(" + JsString(folder_ / "missing.txt") + ", done)",
       "{\"suc\":false,\"info\":\"Read file path is not exists ...\"}"},
      {"brelt.readFromFile(" + JsString(folder_.path().string()) + ", done)", "{\"suc\":true,\"info\":\"\"}"},
      {"brelt.readFromFile(" + JsString(fifo) + ", done)", "{\"suc\":true,\"info\":\"\"}"},
      {"brelt.readFromFile('', done)", "{\"suc\":false,\"info\":\"Read file path is not exists ...\"}"},
      // One argument and no "file" switch: the folder of "dir" itself.
      {"brelt.readFromFile(done)", "{\"suc\":true,\"info\":\"\"}"},
  };
  WriteFile(folder_ / "latin1.txt", "caf\xE9 \xFF\xFE end");
  SetSwitch("dir", folder_.path().string());
  for (const Case& c : cases) EXPECT_EQ(c.answer, Answer(c.call)) << c.call;
  Answer("brelt.readFromFile(" + JsString(folder_ / "latin1.txt") + ", done)");
  // Bytes that are no UTF-8 come back as U+FFFD each, the rest unchanged.
  EXPECT_EQ("{\"suc\":true,\"info\":\"caf\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD end\"}",
            page_->Json("answers[answers.length - 1]"));
  EXPECT_TRUE(boxes_.Records().empty());
}

// A process without a free descriptor (a page with many transfers still
// running, say) cannot open the file. That says nothing about the file, so
// the page must not be told that it is empty: as any failure of the work,
// it gets the task's box and no answer.
TEST_F(LocalFiles, AFileThatCannotBeOpenedForWantOfDescriptorsIsNotAnsweredAsEmpty) {
  WriteFile(folder_ / "notes.txt", "the notes");
  const std::string read = "brelt.readFromFile(" + JsString(folder_ / "notes.txt") + ", done)";
  const std::string whole = "{\"suc\":true,\"info\":\"the notes\"}";
  EXPECT_EQ(whole, Answer(read));
  brelt_test::NoFreeDescriptors taken;
  const std::string answer = Answer(read, std::chrono::seconds(2));
  taken.Release();
  EXPECT_EQ("none", answer);
  ASSERT_EQ(1u, boxes_.Records().size());
  EXPECT_EQ("Read Json Task System Error : ", boxes_.Records()[0].caption);
  EXPECT_NE(std::string::npos, boxes_.Records()[0].text.find("Too many open files")) << boxes_.Records()[0].text;
  EXPECT_EQ(whole, Answer(read));  // with descriptors free again
}

// A page's string holds at most kLongestPageText characters, and a longer text
// ended the renderer (after reading the file and holding it several times
// over). Such a file is refused by its size, unread; as any failure of the
// work, the page gets the task's box and no answer.
TEST_F(LocalFiles, AFileLongerThanAPageStringCanHoldIsRefusedUnread) {
  const fs::path file = folder_ / "huge.txt";
  WriteFile(file, "");
  fs::resize_file(file, kLongestPageText + 1);  // a hole: it takes no room on the disk
  page_->Run("brelt.readFromFile(" + JsString(file.string()) + ", done)");
  ASSERT_TRUE(brelt_test::PumpUntil([&] { return !boxes_.Records().empty(); }, std::chrono::seconds(30)));
  brelt_test::PumpPending();
  EXPECT_EQ(0, Answers());
  ASSERT_EQ(1u, boxes_.Records().size());
  EXPECT_EQ("Read Json Task System Error : ", boxes_.Records()[0].caption);
  EXPECT_EQ(file.string() + " is too long for the page", boxes_.Records()[0].text);
}

TEST_F(LocalFiles, RenderJsonListsTheNamesOfTheSelectedNode) {
  SetSwitch("dir", folder_.path().string());
  WriteFile(folder_ / "render.json",
            "{\"first\": {\"name\": \"Living room\", \"size\": 3},"
            " \"second\": {\"name\": \"K\\u00fcche\"},"
            " \"scenes\": {\"name\": \"all\", \"items\": [{\"name\": \"a\"}, {\"name\": \"b\", \"x\": 1}]}}");
  EXPECT_EQ("{\"suc\":true,\"info\":[\"Living room\",\"K\xC3\xBC"
            "che\",\"all\"]}",
            Answer("brelt.getRenderJson(done)"));
  EXPECT_EQ("{\"suc\":true,\"info\":[\"a\",\"b\"]}", Answer("brelt.getRenderJson('scenes.items', done)"));
  EXPECT_TRUE(boxes_.Records().empty());

  // A node without children has no names.
  EXPECT_EQ("{\"suc\":false,\"info\":[]}", Answer("brelt.getRenderJson('first.name', done)"));
}

TEST_F(LocalFiles, RenderJsonFailuresShowTheirBoxes) {
  SetSwitch("dir", folder_ / "none");
  EXPECT_EQ("{\"suc\":false,\"info\":[]}", Answer("brelt.getRenderJson(done)"));
  ASSERT_EQ(1u, boxes_.Records().size());
  EXPECT_EQ("Read Json Utils System Error : ", boxes_.Records()[0].caption);
  EXPECT_EQ("File Path is not exists !", boxes_.Records()[0].text);

  // An entry without "name": the task's box, and no answer.
  SetSwitch("dir", folder_.path().string());
  WriteFile(folder_ / "render.json", "{\"a\": {\"name\": \"x\"}, \"b\": {\"title\": \"y\"}}");
  EXPECT_EQ("none", Answer("brelt.getRenderJson(done)", std::chrono::seconds(2)));
  ASSERT_EQ(2u, boxes_.Records().size());
  EXPECT_EQ("Render Json Task System Error : ", boxes_.Records()[1].caption);
  EXPECT_EQ("No such node (name)", boxes_.Records()[1].text);
}

}  // namespace
