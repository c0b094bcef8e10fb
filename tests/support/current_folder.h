// Switches the process's current folder for the length of a scope. Tests that
// use it must not run threads that depend on the current folder meanwhile.
#pragma once

#include <boost/filesystem/operations.hpp>

namespace brelt_test {

class CurrentFolder {
 public:
  explicit CurrentFolder(const boost::filesystem::path& folder)
      : saved_(boost::filesystem::current_path()) {
    boost::filesystem::current_path(folder);
  }
  ~CurrentFolder() { boost::filesystem::current_path(saved_); }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  boost::filesystem::path saved_;
};

}  // namespace brelt_test
