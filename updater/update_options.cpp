// Parsing the updater's command line with the usual long-option forms
// (--file=x or --file x).
#include "updater/update_options.h"

#include <boost/program_options.hpp>

namespace updater {

namespace po = boost::program_options;

UpdateOptions ParseUpdateOptions(int argc, const char* const argv[]) {
  // The help text is laid out 80 columns wide with descriptions from column 40; --help is declared
  // only so that it is accepted, and its value is never read.
  po::options_description description("Allowed options", 80, 40);
  description.add_options()
      ("help", "produce help message")
      ("file", po::value<std::string>(), "set update list file")
      ("dir", po::value<std::string>(), "set the dir of the downloaded update file");
  po::variables_map values;
  po::store(po::parse_command_line(argc, argv, description), values);
  po::notify(values);

  UpdateOptions options;
  // An option that is not given leaves its field empty, and the caller then reports the run as
  // failed.
  if (values.count("file")) options.list_file = values["file"].as<std::string>();
  if (values.count("dir")) options.download_folder = values["dir"].as<std::string>();
  return options;
}

}  // namespace updater
