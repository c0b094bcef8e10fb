// The real brelt without a window: the help and version texts byte for byte,
// the word loop, and genversioninfo against digests that md5sum computes.
#include <gtest/gtest.h>

// Boost's JSON parser still includes the old bind header; keep its global
// placeholders without the deprecation note in every build.
#define BOOST_BIND_GLOBAL_PLACEHOLDERS

#include <filesystem>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <map>
#include <optional>
#include <string>

#include "tests/e2e/support/brelt_run.h"
#include "tests/e2e/support/command_output.h"

namespace {

using namespace std::chrono_literals;
using brelt_test::BreltRun;
using brelt_test::CommandOutput;
namespace fs = std::filesystem;

// Every text the program prints starts with these bytes. kHelp and kVersion are built from this
// constant, so a change to it reaches every case.
const std::string kCredits = " \n\n";
// This ends each help text, version text and genversioninfo result.
const std::string kKeyPrompt = "press any key to quit...\n";
// The comparison is byte for byte, so this must match the program's help output exactly, blank
// lines included.
const std::string kHelp = kCredits + "Usage: brelt [options] [function]\n" +
                          "\n"
                          "[-h/help] : Display this information.\n"
                          "[-v/version] : Display version informationl.\n"
                          "[openweb] : \n"
                          "[openweb] [--localurl] : Specify open lcoale url.\n"
                          "[openweb] [--url] : Specify open server url.\n"
                          "[openweb] [--dir] : Specify source dir and zip decompression dir path.\n"
                          "[openweb] [--appdata] : Specify cache dir path.\n"
                          "[openweb] [--tarvserver] : Specify server url.\n"
                          "\n" +
                          kKeyPrompt;
const std::string kVersion = kCredits + "Brelt Version .\n" +
                             "brelt build version:18520 build time:2014-05-26  17:49\n" + kKeyPrompt;

TEST(BreltConsole, TextsByteForByte) {
  struct Case {
    std::vector<std::string> arguments;
    std::string output;
  };
  // These cases cover no arguments (nothing is printed), the long and short switches, and both
  // switches together, where only the help text comes out. The genversioninfo case prints nothing
  // because it has no --dir, so RunGenVersionInfo returns false at its first check, before any
  // output or key prompt.
  const Case cases[] = {
      {{}, ""},
      {{"--help"}, kHelp},
      {{"--h"}, kHelp},
      {{"--version"}, kVersion},
      {{"--v"}, kVersion},
      {{"--version", "--help"}, kHelp},
      // A command word beside the switch runs the word only.
      {{"nosuchword", "--help"}, ""},
      {{"genversioninfo", "--v"}, ""},
  };
  for (const Case& c : cases) {
    BreltRun run;
    EXPECT_EQ(run.Run(c.arguments, 30s), 0);
    // The first argument is streamed so that a failure names its case; "(none)" stands for the
    // empty argument list.
    EXPECT_EQ(run.StandardOutput(), c.output) << (c.arguments.empty() ? "(none)" : c.arguments.front());
    EXPECT_TRUE(run.MessageBoxes().empty());
  }
}

// md5sum prints 32 hex digits and then the name, so only the digest is kept. The single quotes
// keep a name with a space, such as "sub dir", as one shell word.
std::string Md5sum(const fs::path& file) { return CommandOutput("md5sum '" + file.string() + "'").substr(0, 32); }

// A release folder with files that a text-mode digest would get wrong.
std::map<std::string, std::string> MakeReleaseTree(const fs::path& root) {
  // The byte strings use the length constructor because they hold NUL bytes that would otherwise
  // end them. "\x7f" is split from "ELF" so that the E is not read as part of the hex escape. The
  // names include dots and a folder with a space, which the '|' key separator must keep flat.
  const std::map<std::string, std::string> files = {
      {"brelt", std::string("\x7f" "ELF\x00\x1a\x00\x01 rest", 14)},
      {"crlf.txt", "one\r\ntwo\r\n"},
      {"empty.dat", ""},
      {"web/index.html", "<html></html>\n"},
      {"web/img/logo.v2.png", std::string("\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR", 16)},
      {"sub dir/deeper/inner.bin", std::string(5000, '\x1a')},
  };
  for (const auto& [name, bytes] : files) brelt_test::WriteFile(root / name, bytes);
  return files;
}

// read_json throws on a missing or malformed file, so a list that was not written fails the test
// at this point.
boost::property_tree::ptree ReadList(const fs::path& file) {
  boost::property_tree::ptree list;
  boost::property_tree::read_json(file.string(), list);
  return list;
}

TEST(BreltGenVersionInfo, ListsRawByteDigestsOfEveryFile) {
  BreltRun run;
  const fs::path tree = run.temp().path() / "release";
  const auto files = MakeReleaseTree(tree);
  const fs::path out = run.temp().path() / "out" / "version.list";
  fs::create_directories(out.parent_path());

  // With --version=dev, DownloadAddress appends kDevChannelPath to the --tarvserver value, which
  // gives the address checked below.
  ASSERT_EQ(run.Run({"genversioninfo", "--dir=" + tree.string(), "--out=" + out.string(), "--version=dev",
                     "--tarvserver=http://127.0.0.1:1"},
                    30s),
            0);
  EXPECT_EQ(run.StandardOutput(), "Generate version.list success!\n" + kKeyPrompt);

  const boost::property_tree::ptree list = ReadList(out);
  EXPECT_EQ(list.get<std::string>("downloadurl"), "http://127.0.0.1:1/sites/default/files/tarvick/devlatest");
  std::map<std::string, std::string> listed;
  // Each child of "file" is one file under its whole relative path, for example
  // "web/img/logo.v2.png". The tree was filled with '|' as its separator, so neither the slashes
  // nor the dots nest it.
  for (const auto& entry : list.get_child("file")) listed[entry.first] = entry.second.data();
  std::map<std::string, std::string> expected;
  for (const auto& file : files) expected[file.first] = Md5sum(tree / file.first);
  // Comparing whole maps catches missing files, extra entries and wrong digests, the empty file's
  // digest among them.
  EXPECT_EQ(listed, expected);
}

TEST(BreltGenVersionInfo, DefaultsAndChannels) {
  struct Case {
    std::vector<std::string> switches;
    std::string downloadurl;
  };
  // The first case shows the default server with the user channel path. "Dev" is not equal to
  // "dev", so DownloadAddress returns the server alone.
  const Case cases[] = {
      {{}, "http://www.kovra.com/sites/default/files/tarvick/latest"},
      {{"--tarvserver=http://127.0.0.1:2"}, "http://127.0.0.1:2/sites/default/files/tarvick/latest"},
      {{"--tarvserver=http://127.0.0.1:2", "--version=Dev"}, "http://127.0.0.1:2"},
  };
  for (const Case& c : cases) {
    BreltRun run;
    MakeReleaseTree(run.temp().path() / "release");
    const fs::path working = run.temp().path() / "work";
    fs::create_directories(working);
    std::vector<std::string> arguments{"genversioninfo", "--dir=" + (run.temp() / "release")};
    arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
    // Without --out, DefaultVersionListPath gives the relative "version.list", which resolves
    // against this working folder.
    ASSERT_EQ(run.Run(arguments, 30s, working.string()), 0);
    // Without --out the list goes to the working folder, not the program folder.
    EXPECT_EQ(ReadList(working / "version.list").get<std::string>("downloadurl"), c.downloadurl);
    EXPECT_FALSE(fs::exists(fs::path(run.ProgramFolder()) / "version.list"));
  }
}

TEST(BreltGenVersionInfo, FailuresAreReported) {
  {
    BreltRun run;
    const fs::path tree = run.temp().path() / "release";
    MakeReleaseTree(tree);
    // The dangling link is not a directory, so CollectFileDigests asks for its digest. That cannot
    // be read, and GenerateVersionList catches the exception before JsonWriter::WriteFile, so no
    // list is left behind.
    fs::create_symlink(run.temp().path() / "nowhere", tree / "web" / "broken.js");
    const fs::path out = run.temp().path() / "version.list";
    ASSERT_EQ(run.Run({"genversioninfo", "--dir=" + tree.string(), "--out=" + out.string()}, 30s), 0);
    EXPECT_EQ(run.StandardOutput(), "Generate version.list failed!\n" + kKeyPrompt);
    EXPECT_FALSE(fs::exists(out));
  }
  {
    BreltRun run;
    const std::string missing = run.temp() / "missing";
    // RunGenVersionInfo returns false on every path, which ends the word loop, so the trailing
    // openweb adds nothing to the output.
    ASSERT_EQ(run.Run({"genversioninfo", "--dir=" + missing, "openweb"}, 30s), 0);
    EXPECT_EQ(run.StandardOutput(),
              missing + " not exist or not directory!\nGenerate version.list failed!\n" + kKeyPrompt);
  }
  {
    // Without --dir nothing happens at all, and the word loop ends there.
    BreltRun run;
    // Without --dir, RunGenVersionInfo leaves before printing anything or waiting for a key.
    ASSERT_EQ(run.Run({"genversioninfo", "openweb"}, 30s), 0);
    EXPECT_EQ(run.StandardOutput(), "");
    EXPECT_FALSE(fs::exists(run.temp() / "version.list"));
    EXPECT_TRUE(run.MessageBoxes().empty());
  }
}

// brelt loads its engine module for openweb only: without it, or with a file
// in its place that is no module, the texts and genversioninfo are as always,
// and openweb says which file it could not load and fails.
TEST(BreltEngineModule, OnlyOpenWebNeedsIt) {
  // std::nullopt removes the module outright; the string puts a file that is not a module in its
  // place.
  const std::optional<std::string> modules[] = {std::nullopt, std::string("not a shared object")};
  for (const std::optional<std::string>& module : modules) {
    BreltRun run;
    const std::string module_path = run.ProgramFolder() + "/engine/libbrelt-engine.so";
    // The module has to exist before it is removed, so a missing file fails here rather than
    // passing later.
    ASSERT_TRUE(fs::remove(module_path));
    if (module) run.AddProgramFile("engine/libbrelt-engine.so", *module);

    EXPECT_EQ(run.Run({"--version"}, 30s), 0);
    EXPECT_EQ(run.StandardOutput(), kVersion);
    const fs::path tree = run.temp().path() / "release";
    MakeReleaseTree(tree);
    EXPECT_EQ(run.Run({"genversioninfo", "--dir=" + tree.string(), "--out=" + (run.temp() / "version.list")}, 30s), 0);
    EXPECT_EQ(run.StandardOutput(), "Generate version.list success!\n" + kKeyPrompt);

    EXPECT_EQ(run.Run({"openweb", "--url=http://127.0.0.1:1/"}, 30s), 1);
    // rfind with position 0 is a starts-with check on the standard error text.
    EXPECT_EQ(run.StandardError().rfind("openweb: the engine module cannot be loaded: ", 0), 0u) << run.StandardError();
    EXPECT_NE(run.StandardError().find(module_path), std::string::npos) << run.StandardError();
  }
}

// The dynamic loader maps neither WebKit nor GTK for brelt itself; its engine
// module brings them.
TEST(BreltEngineModule, OnlyTheModuleLinksTheWebEngine) {
  const std::string program_folder = BRELT_PROGRAM_DIR;
  // ldd lists the libraries that the loader maps. A substring match accepts any version suffix on
  // these names.
  const std::string program = CommandOutput("ldd '" + program_folder + "/brelt'");
  const std::string module = CommandOutput("ldd '" + program_folder + "/engine/libbrelt-engine.so'");
  for (const char* library : {"libwebkit2gtk", "libjavascriptcoregtk", "libgtk-3", "libgdk-3"}) {
    EXPECT_EQ(program.find(library), std::string::npos) << library << " in\n" << program;
    EXPECT_NE(module.find(library), std::string::npos) << library << " not in\n" << module;
  }
}

}  // namespace
