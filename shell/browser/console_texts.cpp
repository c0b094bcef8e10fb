// The help and version texts, kept exactly as users have always seen them.
#include "shell/browser/console_texts.h"

#include "platform/console.h"

namespace {

constexpr char kVersionMajor[] = "";
constexpr char kVersionMinor[] = "";
constexpr int kBuildNumber = 18520;
constexpr char kBuildTime[] = "2014-05-26  17:49";

// PrintHelp prints these entries in this order, one per line, with each entry printed exactly as
// written, including one that has nothing after its colon.
constexpr const char* kHelpLines[] = {
    "[-h/help] : Display this information.",
    "[-v/version] : Display version informationl.",
    "[openweb] : ",
    "[openweb] [--localurl] : Specify open lcoale url.",
    "[openweb] [--url] : Specify open server url.",
    "[openweb] [--dir] : Specify source dir and zip decompression dir path.",
    "[openweb] [--appdata] : Specify cache dir path.",
    "[openweb] [--tarvserver] : Specify server url.",
};

}  // namespace

// Both the help and the version switch call this first, so their output starts with a line holding
// one space and then an empty line.
void PrintCredits() {
  platform::PrintLine(" ");
  platform::PrintLine("");
}

void PrintUsage() { platform::PrintLine("Usage: brelt [options] [function]"); }

// The empty lines before and after the list set the switches apart from the usage line that the
// help switch prints just before.
void PrintHelp() {
  platform::PrintLine("");
  for (const char* line : kHelpLines) platform::PrintLine(line);
  platform::PrintLine("");
}

void PrintVersion() {
  platform::PrintLine(std::string("Brelt Version ") + kVersionMajor + "." + kVersionMinor);
  // std::to_string gives the build number as decimal digits, placed between the two labels and
  // followed by the build time.
  platform::PrintLine("brelt build version:" + std::to_string(kBuildNumber) + " build time:" + kBuildTime);
}

// WaitForKey blocks until a key is pressed, so the printed text stays on screen before the run
// goes on to exit.
void WaitForAnyKey() {
  platform::PrintLine("press any key to quit...");
  platform::WaitForKey();
}
