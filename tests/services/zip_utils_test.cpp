// Packing and unpacking with the real 7-Zip from the program folder, its
// boxes, and archives whose entries try to leave the output folder.
#include "services/zip_utils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>

#include "platform/message_box.h"
#include "services/app_paths.h"
#include "services/path_encoding.h"
#include "tests/support/current_folder.h"
#include "tests/support/deep_tree.h"
#include "tests/support/installed_locale.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/zip_writer.h"

namespace bx {
namespace {

namespace fs = std::filesystem;
using brelt_test::ReadFile;
using brelt_test::WriteFile;
using platform::MessageBoxRecord;

// Every file below a folder, by relative path, with its content.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (fs::recursive_directory_iterator it(root), end; it != end; ++it) {
    if (fs::is_regular_file(it->symlink_status())) {
      files[it->path().lexically_relative(root).string()] = ReadFile(it->path());
    } else if (fs::is_symlink(it->symlink_status())) {
      files[it->path().lexically_relative(root).string()] = "-> " + fs::read_symlink(*it).string();
    }
  }
  return files;
}

class ZipUtilsTest : public ::testing::Test {
 protected:
  ZipUtilsTest() : here_(folder_.path()) {
    AppPaths::SetRoot(std::string(BRELT_PROGRAM_DIR) + "/brelt");
  }
  std::vector<MessageBoxRecord> Boxes() const { return boxes_.Records(); }

  brelt_test::TempFolder folder_;
  brelt_test::CurrentFolder here_;
  platform::ScopedMessageBoxRecorder boxes_;
};

const std::map<std::string, std::string> kContent = {
    {"a.txt", "alpha"},
    {"sub/b.bin", std::string("\x00\x1a\xff\r\n", 5)},
    {"sub/deeper/n\xC3\xA4me with blank.txt", "gamma"},
    {".hidden", "delta"},
};

TEST_F(ZipUtilsTest, CompressThenExtractGivesTheSameTree) {
  const fs::path source = folder_.path() / "scene";
  for (const auto& [name, content] : kContent) WriteFile(source / name, content);
  ZipUtils zip;
  // An empty archive path packs into "temp.zip" inside the source folder.
  ASSERT_TRUE(zip.Compress("", source.string()));
  ASSERT_TRUE(fs::exists(source / "temp.zip"));
  const std::string output = folder_ / "out folder with blanks";
  ASSERT_TRUE(zip.Extract(output, (source / "temp.zip").string()));
  EXPECT_EQ(Tree(output), kContent);
  EXPECT_TRUE(Boxes().empty());
}

// Names are UTF-8 bytes on disk and in archives whatever the user's locale:
// 7-Zip started under a Latin-1 locale would unpack "café.txt" with a Latin-1
// name and pack it as "cafÃ©.txt".
TEST_F(ZipUtilsTest, NamesStayUtf8UnderALatin1Locale) {
  if (!brelt_test::LocaleInstalled(brelt_test::kLatin1Locale)) {
    GTEST_SKIP() << brelt_test::kLatin1Locale << " is not installed (scripts/install-deps.sh makes it)";
  }
  const std::string name = "caf\xC3\xA9/n\xC3\xA4me.txt";
  brelt_test::ScopedEnvironment locale("LC_ALL", brelt_test::kLatin1Locale);

  brelt_test::WriteZip(folder_ / "served.zip", {{name, "served", false, true}});
  ASSERT_TRUE(ZipUtils().Extract(folder_ / "unpacked", folder_ / "served.zip"));
  EXPECT_EQ(Tree(folder_ / "unpacked"), (std::map<std::string, std::string>{{name, "served"}}));

  WriteFile(folder_ / ("scene/" + name), "packed");
  ASSERT_TRUE(ZipUtils().Compress(folder_ / "packed.zip", folder_ / "scene"));
  // 7-Zip stores a name as the UTF-8 bytes it has in memory.
  const std::string archive = ReadFile(folder_ / "packed.zip");
  EXPECT_NE(archive.find("n\xC3\xA4me.txt"), std::string::npos);
  EXPECT_EQ(archive.find("\xC3\x83\xC2\xA4"), std::string::npos) << "the name was packed as mojibake";
  EXPECT_TRUE(Boxes().empty());
}

// A link that stays inside, with no entry below it, is unpacked as a link.
TEST_F(ZipUtilsTest, LinkInsideTheFolderIsKept) {
  WriteFile(folder_ / "src/a.txt", "alpha");
  fs::create_symlink("a.txt", folder_.path() / "src/link");
  ZipUtils zip;
  ASSERT_TRUE(zip.Compress(folder_ / "linked.zip", folder_ / "src"));
  ASSERT_TRUE(zip.Extract(folder_ / "out", folder_ / "linked.zip"));
  EXPECT_EQ(Tree(folder_ / "out"),
            (std::map<std::string, std::string>{{"a.txt", "alpha"}, {"link", "-> a.txt"}}));
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(ZipUtilsTest, CompressOntoAnExistingArchiveUpdatesIt) {
  WriteFile(folder_ / "one/first.txt", "1");
  WriteFile(folder_ / "two/second.txt", "2");
  ZipUtils zip;
  const std::string archive = folder_ / "both.zip";
  ASSERT_TRUE(zip.Compress(archive, folder_ / "one"));
  ASSERT_TRUE(zip.Compress(archive, folder_ / "two"));
  ASSERT_TRUE(zip.Extract(folder_ / "out", archive));
  EXPECT_EQ(Tree(folder_ / "out"),
            (std::map<std::string, std::string>{{"first.txt", "1"}, {"second.txt", "2"}}));
}

TEST_F(ZipUtilsTest, ExtractBesideTheArchiveAndOverExistingFiles) {
  const std::string archive = folder_ / "pack/item.zip";
  WriteFile(folder_ / "pack/keep.txt", "untouched");
  WriteFile(folder_ / "pack/a.txt", "old");
  brelt_test::WriteZip(archive, {{"a.txt", "new"}, {"dir/b.txt", "b"}});
  ZipUtils zip;
  ASSERT_TRUE(zip.Extract("", archive));
  EXPECT_EQ(ReadFile(folder_ / "pack/a.txt"), "new");
  EXPECT_EQ(ReadFile(folder_ / "pack/dir/b.txt"), "b");
  EXPECT_EQ(ReadFile(folder_ / "pack/keep.txt"), "untouched");
  // An archive named without a folder lies in the current folder.
  brelt_test::WriteZip(folder_ / "bare.zip", {{"c.txt", "c"}});
  ASSERT_TRUE(zip.Extract("", "bare.zip"));
  EXPECT_EQ(ReadFile(folder_ / "c.txt"), "c");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(ZipUtilsTest, MissingSourceOrArchiveShowsTheBoxAndRunsNothing) {
  ZipUtils zip;
  EXPECT_FALSE(zip.Compress(folder_ / "x.zip", folder_ / "missing"));
  EXPECT_FALSE(zip.Extract(folder_ / "out", folder_ / "missing.zip"));
  const MessageBoxRecord box{"Zip Utils System Error : ", "sourceDir is not exists ...",
                             platform::MessageBoxButtons::kOk};
  EXPECT_EQ(Boxes(), std::vector<MessageBoxRecord>({box, box}));
  EXPECT_FALSE(fs::exists("curl_cache.txt"));
  EXPECT_FALSE(fs::exists(folder_ / "out"));
}

// The archiver's own message, lost with its output files otherwise, goes to
// standard error with its exit code.
TEST_F(ZipUtilsTest, ArchiverFailureGivesFalseWithoutBox) {
  WriteFile(folder_ / "broken.zip", "this is not an archive");
  ZipUtils zip;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(zip.Extract(folder_ / "out", folder_ / "broken.zip"));
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(0u, errors.find("7za, listing " + (folder_ / "broken.zip") + ", ended with code 2: ERROR: ")) << errors;
  EXPECT_NE(std::string::npos, errors.find("Cannot open the file as archive")) << errors;
  // A file named as the folder to pack holds no files below it.
  EXPECT_FALSE(zip.Compress(folder_ / "x.zip", folder_ / "broken.zip"));
  EXPECT_TRUE(Boxes().empty());
}

// Without 7za in the program folder the archiver is looked for on the search
// path only: one in the folder that is packed or in the current folder never
// runs.
TEST_F(ZipUtilsTest, MissingArchiverShowsTheLauncherBox) {
  AppPaths::SetRoot(folder_.path() / "program/brelt");  // a program folder without 7za
  const brelt_test::ScopedEnvironment path("PATH", ".:" + (folder_.path() / "bin").string());
  ZipUtils zip;
  EXPECT_EQ(zip.SevenZipPath(), "7za");
  WriteFile(folder_ / "src/a.txt", "a");
  for (const fs::path& planted : {folder_.path() / "src/7za", fs::current_path() / "7za"}) {
    WriteFile(planted, "#!/bin/sh\n/usr/bin/touch \"$0.ran\"\n");
    fs::permissions(planted, fs::perms::owner_all);
  }
  EXPECT_FALSE(zip.Compress(folder_ / "a.zip", folder_ / "src"));
  EXPECT_FALSE(fs::exists(folder_.path() / "src/7za.ran"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "7za.ran"));
  const std::vector<MessageBoxRecord> expected = {
      {"SubProcess Utils System Error : ", "No such file or directory",
       platform::MessageBoxButtons::kOk}};
  EXPECT_EQ(Boxes(), expected);
}

// A FIFO (or a link to one) in the folder would keep the archiver waiting for
// ever; such a folder is refused with a box and nothing is packed.
TEST_F(ZipUtilsTest, FolderHoldingAFifoIsNotPacked) {
  const fs::path elsewhere = folder_.path() / "elsewhere";
  fs::create_directories(elsewhere);
  brelt_test::ReleasedFifo outside(elsewhere / "pipe");
  for (const bool linked : {false, true}) {
    const fs::path source = folder_.path() / (linked ? "linked" : "direct");
    brelt_test::WriteFile(source / "a.txt", "alpha");
    fs::create_directories(source / "sub");
    std::optional<brelt_test::ReleasedFifo> inside;
    if (linked) {
      fs::create_symlink(elsewhere / "pipe", source / "sub/pipe");
    } else {
      inside.emplace(source / "sub/pipe");
    }
    platform::ScopedMessageBoxRecorder boxes;
    EXPECT_FALSE(ZipUtils().Compress(source / "temp.zip", source)) << source;
    EXPECT_FALSE(fs::exists(source / "temp.zip")) << source;
    ASSERT_EQ(boxes.Records().size(), 1u) << source;
    EXPECT_EQ(boxes.Records()[0].caption, "Zip Utils System Error : ");
    EXPECT_EQ(boxes.Records()[0].text, (source / "sub/pipe").string() + " is not a regular file and cannot be packed");
  }
}

// A folder deeper than the files that may be open at once is looked through
// for FIFOs (one at the bottom is still found) and packed whole.
TEST_F(ZipUtilsTest, AFolderDeeperThanTheOpenFileLimitIsLookedThroughAndPacked) {
  const fs::path source = folder_.path() / "deep";
  fs::create_directories(source);
  brelt_test::MakeFolderChain(source, 100, "d");
  fs::path bottom;
  for (int level = 0; level < 100; ++level) bottom /= "d";
  WriteFile(source / bottom / "deepest.txt", "deepest");
  {
    const brelt_test::OpenFileLimit limit(60);
    EXPECT_TRUE(ZipUtils().Compress(folder_.path() / "deep.zip", source));
    ASSERT_TRUE(ZipUtils().Extract(folder_.path() / "out", folder_.path() / "deep.zip"));
  }
  EXPECT_EQ("deepest", ReadFile(folder_.path() / "out" / bottom / "deepest.txt"));
  EXPECT_TRUE(Boxes().empty()) << Boxes()[0].text;

  brelt_test::ReleasedFifo fifo(source / bottom / "pipe");
  {
    const brelt_test::OpenFileLimit limit(60);
    EXPECT_FALSE(ZipUtils().Compress(folder_.path() / "again.zip", source));
  }
  ASSERT_EQ(1u, Boxes().size());
  EXPECT_EQ((source / bottom / "pipe").string() + " is not a regular file and cannot be packed", Boxes()[0].text);
}

// 7-Zip takes "*" and "?" in a pattern as wildcards: a folder whose path
// holds them is packed with its own files only, not those of the folders
// beside it that such a pattern would match; also when the folder and the
// archive are named relative to the current folder.
TEST_F(ZipUtilsTest, AFolderWhosePathHoldsAWildcardIsPackedWithItsOwnFilesOnly) {
  WriteFile(folder_.path() / "sceneX/not mine.txt", "other");
  WriteFile(folder_.path() / "scXne/inner/not mine.txt", "other");
  for (const char* name : {"scene*", "scene?", "sc*ne/inner", "sc?ne/inner"}) {
    for (const fs::path& source : {folder_.path() / name, fs::path(name)}) {
      WriteFile(folder_.path() / name / "mine.txt", "mine");
      const fs::path archive = source.is_absolute() ? folder_.path() / "out.zip" : fs::path("out.zip");
      fs::remove(archive);
      fs::remove_all(folder_.path() / "out");
      EXPECT_TRUE(ZipUtils().Compress(archive, source)) << source;
      ASSERT_TRUE(ZipUtils().Extract(folder_.path() / "out", folder_.path() / "out.zip")) << source;
      EXPECT_EQ(Tree(folder_.path() / "out"), (std::map<std::string, std::string>{{"mine.txt", "mine"}})) << source;
    }
  }
  EXPECT_TRUE(Boxes().empty());
}

// 7-Zip reads a "*" in the output path as the archive's name: an output
// folder whose path holds one (or "?", "#", "%") gets the files all the same.
TEST_F(ZipUtilsTest, AnOutputFolderWhosePathHoldsAWildcardGetsTheFiles) {
  WriteFile(folder_ / "src/a.txt", "alpha");
  ASSERT_TRUE(ZipUtils().Compress(folder_ / "a.zip", folder_ / "src"));
  for (const char* name : {"out*", "o*t/inner", "why? #2 50%"}) {
    ASSERT_TRUE(ZipUtils().Extract(folder_.path() / name, folder_ / "a.zip")) << name;
    EXPECT_EQ(Tree(folder_.path() / name), (std::map<std::string, std::string>{{"a.txt", "alpha"}})) << name;
  }
  EXPECT_FALSE(fs::exists(folder_.path() / "outa")) << "nothing beside";
  EXPECT_TRUE(Boxes().empty());
}

// 7-Zip reads "*" and "?" in an archive's path as wildcards too: an archive
// in a folder whose path holds one is unpacked alone, not together with the
// archive of its name in a folder beside it that the pattern also matches,
// and an entry beside it that cannot be looked at (a link that leads
// nowhere, as a file of an unpacking beside it that goes while the archiver
// looks through the folder) does not make it fail.
TEST_F(ZipUtilsTest, AnArchiveWhosePathHoldsAWildcardIsUnpackedAlone) {
  struct Case {
    std::string folder;  // holds the archive
    std::string beside;  // matched by the folder's name taken as a pattern
  };
  for (const Case& c : {Case{"why?", "whyX"}, Case{"any*", "anything"}, Case{"a?c #2/in", "abc #2/in"}}) {
    for (const bool link_beside : {false, true}) {
      const fs::path mine = folder_.path() / c.folder / "item.zip";
      fs::create_directories(mine.parent_path());
      fs::create_directories(folder_.path() / c.beside);
      brelt_test::WriteZip(mine, {{"mine.txt", "mine"}});
      brelt_test::WriteZip(folder_.path() / c.beside / "item.zip", {{"not mine.txt", "other"}});
      if (link_beside) fs::create_symlink(folder_.path() / "nowhere", mine.parent_path() / "gone");
      const fs::path output = folder_.path() / "out";
      EXPECT_TRUE(ZipUtils().Extract(output, mine)) << c.folder << (link_beside ? " with a link beside" : "");
      EXPECT_EQ(Tree(output), (std::map<std::string, std::string>{{"mine.txt", "mine"}}))
          << c.folder << (link_beside ? " with a link beside" : "");
      fs::remove_all(output);
      fs::remove_all(folder_.path() / fs::path(c.folder).begin()->string());
      fs::remove_all(folder_.path() / fs::path(c.beside).begin()->string());
    }
  }
  EXPECT_TRUE(Boxes().empty());
}

// Entries that name places outside the output folder: nothing of such an
// archive is written, neither outside nor inside.
TEST_F(ZipUtilsTest, ArchiveLeadingOutsideTheOutputFolderWritesNothing) {
  const fs::path area = folder_.path() / "area";
  const fs::path output = area / "out";
  const std::string absolute = (area / "abs.txt").string();
  const std::vector<std::vector<brelt_test::ZipEntry>> archives = {
      {{"ok.txt", "ok"}, {"../up.txt", "up"}},
      {{"ok.txt", "ok"}, {absolute, "abs"}},
      {{"ok.txt", "ok"}, {"sub/../../up.txt", "up"}},
      {{"ok.txt", "ok"}, {"..\\up.txt", "up"}},
      {{"ok.txt", "ok"}, {"link", area.string(), true}, {"link/through.txt", "through"}},
      {{"ok.txt", "ok"}, {"rel", "..", true}, {"rel/through.txt", "through"}},
  };
  for (size_t i = 0; i < archives.size(); ++i) {
    fs::remove_all(area);
    fs::create_directories(output);
    const std::string archive = folder_ / "evil.zip";
    brelt_test::WriteZip(archive, archives[i]);
    platform::ScopedMessageBoxRecorder boxes;
    EXPECT_FALSE(ZipUtils().Extract(output.string(), archive)) << "archive " << i;
    EXPECT_TRUE(Tree(area).empty()) << "archive " << i << " wrote " << Tree(area).begin()->first;
    ASSERT_EQ(boxes.Records().size(), 1u) << "archive " << i;
    EXPECT_EQ(boxes.Records()[0].caption, "Zip Utils System Error : ");
  }
}

// The check reads the archiver's listing of the entries. An archiver that
// ends well without one (it printed nothing, or not as far as the entries,
// or the listing cannot be read, as when the process has no descriptor left)
// or with a listing cut off before the entry that leaves (7za ends well when
// a full disk took only part of its listing) has not shown that the entries
// stay inside: the archive is refused as when the names cannot be read, and
// nothing is written.
TEST_F(ZipUtilsTest, AnArchiveWhoseListingIsMissingIsNotUnpacked) {
  const fs::path area = folder_.path() / "area";
  const fs::path output = area / "out";
  const std::string archive = folder_ / "evil.zip";
  brelt_test::WriteZip(archive, {{"ok.txt", "ok"}, {"link", area.string(), true}, {"link/through.txt", "through"}});
  const std::string real = std::string(BRELT_PROGRAM_DIR) + "/7za";
  const std::vector<std::pair<std::string, std::string>> listings = {
      {"nothing", ":"},
      {"the head only", "\"$real\" \"$@\" | sed '/^----------$/,$d'"},
      {"a listing that is gone", "\"$real\" \"$@\"; rm -f \"$(readlink /proc/$$/fd/1)\""},
      {"a listing cut off at the end of a line of an entry",
       "\"$real\" \"$@\" | sed '/^Path = link\\/through.txt$/,$d' | head -n -2"},
      {"a listing cut off in the middle of a line",
       "\"$real\" \"$@\" | sed '/^Path = link\\/through.txt$/,$d' | head -c -3"},
  };
  AppPaths::SetRoot(folder_ / "program/brelt");
  for (const auto& [what, listing] : listings) {
    fs::remove_all(area);
    fs::create_directories(output);
    WriteFile(folder_ / "program/7za", "#!/bin/sh\nreal='" + real + "'\nif [ \"$1\" = l ]; then\n  " + listing +
                                          "\n  exit 0\nfi\nexec \"$real\" \"$@\"\n");
    fs::permissions(folder_.path() / "program/7za", fs::perms::owner_all);
    platform::ScopedMessageBoxRecorder boxes;
    EXPECT_FALSE(ZipUtils().Extract(output.string(), archive)) << what;
    EXPECT_TRUE(Tree(area).empty()) << what << " wrote " << Tree(area).begin()->first;
    EXPECT_EQ(boxes.Records(), std::vector<MessageBoxRecord>({{"Zip Utils System Error : ",
                                                               "archive entry names cannot be read safely",
                                                               platform::MessageBoxButtons::kOk}}))
        << what;
  }
}

// Another archive put in the archive's place once its entries have been
// looked at (here by the archiver itself, right after its listing) is not
// what gets unpacked: the unpacking reads the very file whose entries were
// looked at, and an archive whose entries leave the folder never passes.
TEST_F(ZipUtilsTest, AnArchiveReplacedAfterItsEntriesWereLookedAtIsNotUnpacked) {
  const fs::path area = folder_.path() / "area";
  const fs::path output = area / "out";
  fs::create_directories(output);
  const std::string archive = folder_ / "item.zip";
  brelt_test::WriteZip(archive, {{"ok.txt", "ok"}});
  brelt_test::WriteZip(folder_ / "evil.zip",
                       {{"ok.txt", "evil"}, {"rel", "..", true}, {"rel/through.txt", "through"}});
  const std::string real = std::string(BRELT_PROGRAM_DIR) + "/7za";
  AppPaths::SetRoot(folder_ / "program/brelt");
  WriteFile(folder_ / "program/7za", "#!/bin/sh\nreal='" + real + "'\nif [ \"$1\" = l ]; then\n" +
                                        "  \"$real\" \"$@\" || exit\n"
                                        "  mv -f '" + std::string(folder_ / "evil.zip") +
                                        "' \"$(readlink /proc/$$/fd/3)\" || exit\n"
                                        "  exit 0\nfi\nexec \"$real\" \"$@\"\n");
  fs::permissions(folder_.path() / "program/7za", fs::perms::owner_all);
  EXPECT_TRUE(ZipUtils().Extract(output.string(), archive));
  EXPECT_FALSE(fs::exists(folder_ / "evil.zip"));  // the swap took place
  EXPECT_EQ((std::map<std::string, std::string>{{"out/ok.txt", "ok"}}), Tree(area));
  EXPECT_TRUE(Boxes().empty());
}

}  // namespace
}  // namespace bx
