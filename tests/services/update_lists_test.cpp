// The update lists' shared operations: where update.list lies, one listed
// file fetched into a named file, the updater's entry, which server files
// differ from the installed ones, and a list replaced whole.
#include "services/update_lists.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/common/command_line.h"
#include "services/app_paths.h"
#include "services/path_encoding.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using boost::property_tree::ptree;
using brelt_test::HttpTestServer;
using brelt_test::ReadFile;
using brelt_test::WriteFile;

ptree Files(const std::vector<std::pair<std::string, std::string>>& members) {
  ptree files;
  for (const auto& [key, digest] : members) files.push_back({key, ptree(digest)});
  return files;
}

std::vector<std::pair<std::string, std::string>> Members(const ptree& files) {
  std::vector<std::pair<std::string, std::string>> members;
  for (const auto& member : files) members.emplace_back(member.first, member.second.data());
  return members;
}

// With the root at /opt/Tarvick/brelt/brelt and no folder given, the list goes into appdata beside
// the program's folder, giving /opt/Tarvick/brelt/appdata/update.list; a given folder is joined
// directly, and its trailing slash does not double the separator.
TEST(UpdateListsTest, UpdateListPathJoinsTheFolderOrTheApplicationDataFolder) {
  AppPaths::SetRoot("/opt/Tarvick/brelt/brelt");
  // A fresh global command line holding only the program name, so no switch left by an earlier
  // test can change the application data folder.
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  command_line->InitFromArgv(std::vector<std::string>{"brelt"});
  engine::SetGlobalCommandLine(command_line);
  EXPECT_EQ(bx::ToUtf8(UpdateListPath(CefString())), "/opt/Tarvick/brelt/appdata/update.list");
  EXPECT_EQ(bx::ToUtf8(UpdateListPath(CefString("/var/data"))), "/var/data/update.list");
  EXPECT_EQ(bx::ToUtf8(UpdateListPath(CefString("/var/data/"))), "/var/data/update.list");
}

// DownloadToFile returns false, without a request, when the target has no folder part, and creates
// missing folders otherwise.
TEST(UpdateListsTest, DownloadToFileNeedsAFolderAndCreatesIt) {
  brelt_test::TempFolder temp;
  WriteFile(temp.path() / "site/data/a.zip", "zip bytes");
  HttpTestServer server((temp.path() / "site").string());
  // Neither lastest nor lastest/data exists yet; the call must create both before writing.
  const std::string target = temp / "lastest/data/a.zip";
  EXPECT_TRUE(DownloadToFile(bx::ToWide(target), server.Url("/data/a.zip?0123")));
  EXPECT_EQ(ReadFile(target), "zip bytes");
  // The query string reaches the server unchanged.
  EXPECT_EQ(server.Requests().back().target, "/data/a.zip?0123");

  // The request count staying at one shows that a bare file name is refused before any transfer.
  EXPECT_FALSE(DownloadToFile(L"a.zip", server.Url("/data/a.zip")));  // no folder: no transfer
  EXPECT_EQ(server.Requests().size(), 1u);

  // A regular file named blocked stands where a folder must be created, so creating it fails; the
  // message on standard error must name that path.
  WriteFile(temp.path() / "blocked", "a file where a folder should be");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(DownloadToFile(bx::ToWide(temp / "blocked/a.zip"), server.Url("/data/a.zip")));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("blocked"), std::string::npos);
  // The server has no such file; its output is captured only to keep the test quiet, and no empty
  // or partial file may remain afterwards.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(DownloadToFile(bx::ToWide(temp / "lastest/missing.zip"), server.Url("/missing.zip")));
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(fs::exists(temp / "lastest/missing.zip"));
}

// Only ASCII letters are folded: the é in the last rejected key keeps it from matching, as do a
// suffix, a trailing blank, a backslash or another folder.
TEST(UpdateListsTest, TheUpdaterEntryIsMatchedIgnoringAsciiCaseOnly) {
  EXPECT_EQ(UpdaterEntry(), "brelt/update");
  EXPECT_EQ(AppendUpdaterName("/opt/T/brelt"), fs::path("/opt/T/brelt/update"));
  for (const char* key : {"brelt/update", "BRELT/UPDATE", "Brelt/Update"}) EXPECT_TRUE(IsUpdaterEntry(key)) << key;
  for (const char* key :
       {"brelt/update.exe", "brelt\\update", "brelt/update ", "x/update", "", "brelt/updat\xC3\xA9"}) {
    EXPECT_FALSE(IsUpdaterEntry(key)) << key;
  }
}

// ChangedFiles(server, local) keeps each server member whose key is absent locally or whose digest
// differs, in server order. Here a=1 matches, b differs (2 against 3), and c exists only locally
// and is ignored, leaving just b=2.
TEST(UpdateListsTest, ChangedFilesAreTheNewAndTheDifferentInServerOrder) {
  EXPECT_EQ(Members(ChangedFiles(Files({{"a", "1"}, {"b", "2"}}), Files({{"a", "1"}, {"b", "3"}, {"c", "4"}}))),
            (decltype(Members(ptree())){{"b", "2"}}));
  // Digests and keys are compared with case; a dotted key stays one member.
  EXPECT_EQ(Members(ChangedFiles(Files({{"data/x.y.zip", "AB"}, {"B", "1"}, {"same", "1"}}),
                                 Files({{"data/x.y.zip", "ab"}, {"b", "1"}, {"same", "1"}}))),
            (decltype(Members(ptree())){{"data/x.y.zip", "AB"}, {"B", "1"}}));
  // Nothing on the server gives nothing changed, even when the local list has members.
  EXPECT_TRUE(ChangedFiles(ptree(), Files({{"a", "1"}})).empty());
  // An empty local tree makes every server member new.
  EXPECT_EQ(ChangedFiles(Files({{"a", "1"}}), ptree()).size(), 1u);  // an empty local "file": all new
}

TEST(UpdateListsTest, AListIsReplacedWholeAndItsTextReturned) {
  brelt_test::TempFolder temp;
  const fs::path list = temp / "update.list";
  WriteFile(list.string(), "old list");
  // The hard link shares the old file's contents, so it would show the new text if the list were
  // overwritten in place.
  fs::create_hard_link(list, temp / "old-name");  // shows whether the old file was written over in place
  ptree tree;
  tree.put("downloadurl", "http://h/x");
  // The returned text is what the JSON writer produced, including its four-space indent and
  // slashes written as \/.
  const std::string text = ReplaceListFile(list, tree);
  EXPECT_EQ(text, "{\n    \"downloadurl\": \"http:\\/\\/h\\/x\"\n}\n");
  EXPECT_EQ(ReadFile(list.string()), text);
  // The link still reads "old list", so update.list is now a new file rather than the old one
  // rewritten.
  EXPECT_EQ(ReadFile((temp / "old-name")), "old list");
  // Exactly update.list and old-name remain, so no temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.path().string()), fs::directory_iterator()), 2);

  // A missing parent folder is not created; the call throws instead.
  EXPECT_THROW(ReplaceListFile(temp / "no-folder/update.list", tree), fs::filesystem_error);
  fs::create_directory(temp / "a-folder");
  // Naming an existing folder as the list throws and leaves the folder in place.
  EXPECT_THROW(ReplaceListFile(temp / "a-folder", tree), fs::filesystem_error);
  EXPECT_TRUE(fs::is_directory(temp / "a-folder"));
}

}  // namespace
