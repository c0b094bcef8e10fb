// The command line of update: --file (the update list) and --dir (the folder
// of the downloaded files); --help is accepted and does nothing.
#pragma once

#include <optional>
#include <string>

namespace updater {

struct UpdateOptions {
  std::optional<std::string> list_file;        // --file
  std::optional<std::string> download_folder;  // --dir
};

// Parses the whole command line (argv[0] is the program). Throws
// boost::program_options::error for an undeclared option, a missing value or
// a bare word.
UpdateOptions ParseUpdateOptions(int argc, const char* const argv[]);

}  // namespace updater
