// MD5 gives RFC 1321's digests, whatever the pieces the bytes arrive in.
#include "services/md5.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "services/file_digests.h"
#include "tests/support/child_program.h"
#include "tests/support/mid_read_hold.h"
#include "tests/support/temp_folder.h"

namespace {

struct Known {
  std::string input;
  std::string digest;
};

// RFC 1321 appendix A.5, and lengths where the padding takes one or two
// blocks (digests from md5sum).
const Known kKnown[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
    {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
    {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
    {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
    {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
    {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
};

TEST(Md5Test, WholeInputsGiveTheKnownDigests) {
  for (const Known& known : kKnown) EXPECT_EQ(Md5Hex(known.input), known.digest) << known.input;
}

TEST(Md5Test, InputsFedInPiecesOfAnySizeGiveTheSameDigests) {
  for (const Known& known : kKnown) {
    for (size_t piece : {1u, 3u, 7u, 55u, 63u, 64u, 65u}) {
      Md5 md5;
      for (size_t at = 0; at < known.input.size(); at += piece) {
        md5.Update(known.input.data() + at, std::min(piece, known.input.size() - at));
      }
      md5.Finalize();
      EXPECT_EQ(md5.HexDigest(), known.digest) << known.input << " in pieces of " << piece;
    }
  }
}

TEST(Md5Test, DigestIsEmptyBeforeFinalizeAndStaysAfterASecondOne) {
  Md5 md5;
  md5.Update("abc", 3);
  EXPECT_EQ(md5.HexDigest(), "");
  md5.Finalize();
  md5.Finalize();
  EXPECT_EQ(md5.HexDigest(), "900150983cd24fb0d6963f7d28e17f72");
}

// A file's digest covers every raw byte, also after a byte 0x1A and across
// the reader's pieces.
TEST(Md5Test, FileDigestCoversEveryRawByte) {
  brelt_test::TempFolder folder;
  std::string bytes;
  for (int i = 0; i < 200000; ++i) bytes += static_cast<char>((i * 7) & 0xff);
  const std::string file = folder / "image.png";
  brelt_test::WriteFile(file, bytes);
  EXPECT_EQ(Md5HexOfFile(file), Md5Hex(bytes));

  brelt_test::WriteFile(file, std::string("PNG\x1a") + "one");
  const std::string first = Md5HexOfFile(file);
  brelt_test::WriteFile(file, std::string("PNG\x1a") + "two");
  EXPECT_NE(Md5HexOfFile(file), first);
  EXPECT_THROW(Md5HexOfFile(folder / "missing"), std::runtime_error);
}

// A release file that another program rewrites while it is digested (the
// digesting process stopped in the middle of it): the digest is that of the
// file as it stands afterwards, never of half old and half new bytes, which
// a version list would record for a content that no file ever had.
TEST(Md5Test, AFileRewrittenWhileItIsDigestedGetsTheDigestOfWholeContent) {
  brelt_test::TempFolder folder;
  const std::string file = folder / "release.bin";
  std::string old_bytes(48 << 20, 'o');
  std::string new_bytes(old_bytes.size() + 3, 'n');
  brelt_test::WriteFile(file, old_bytes);
  const std::optional<std::string> digest = brelt_test::ReadAcrossAChange(
      file, [&] { return Md5HexOfFile(file); }, [&] { brelt_test::WriteFile(file, new_bytes); });
  ASSERT_TRUE(digest) << "the digest was never stopped in the middle of the file";
  EXPECT_EQ(Md5Hex(new_bytes), *digest);
}

// Where the user may run only a few threads (a limit on processes, as shared
// machines and containers set), the files are digested on the threads that
// can be made: the digests are whole, and nothing ends the process.
TEST(Md5Test, ManyFilesAreDigestedWhereFewThreadsMayBeMade) {
  if (geteuid() != 0) GTEST_SKIP() << "a user of its own, with its own limit, needs root";
  brelt_test::TempFolder folder;
  std::filesystem::permissions(folder.path(), std::filesystem::perms(0755));
  std::vector<std::string> paths;
  std::vector<std::string> expected;
  for (int i = 0; i < 64; ++i) {
    const std::string bytes(1000 + i, static_cast<char>('a' + i % 26));
    paths.push_back(folder / ("file-" + std::to_string(i)));
    brelt_test::WriteFile(paths.back(), bytes);
    expected.push_back(Md5Hex(bytes));
  }
  const pid_t digester = fork();
  ASSERT_GE(digester, 0);
  if (digester == 0) {
    // A user that runs nothing else: the process itself and one thread more fit in the limit.
    const uid_t lonely = 54321;
    const rlimit two{2, 2};
    if (setresgid(lonely, lonely, lonely) != 0 || setresuid(lonely, lonely, lonely) != 0 ||
        setrlimit(RLIMIT_NPROC, &two) != 0) {
      _exit(3);
    }
    try {
      _exit(Md5HexOfFiles(paths) == expected ? 0 : 1);
    } catch (...) {
      _exit(2);
    }
  }
  const std::optional<int> status = brelt_test::WaitForExit(digester, std::chrono::seconds(60));
  ASSERT_TRUE(status) << "the digests did not end";
  EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

}  // namespace
