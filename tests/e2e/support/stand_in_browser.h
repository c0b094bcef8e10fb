// A desktop whose default web browser is a stand-in program that records its
// arguments: a temporary XDG configuration (mimeapps.list naming a desktop
// file for "http" addresses) put in the environment of the test process, so
// that programs started from the test inherit it. Restores the environment
// when it goes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_folder.h"

namespace brelt_test {

class StandInBrowser {
 public:
  // The desktop file's Exec line is the recording program followed by
  // `arguments`; with `installed` false it names a program that does not exist.
  // With `with_folder` false it names the program without its folder, to be
  // found on the search path.
  explicit StandInBrowser(const std::string& arguments = "%u", bool installed = true, bool with_folder = true);
  ~StandInBrowser();
  StandInBrowser(const StandInBrowser&) = delete;
  StandInBrowser& operator=(const StandInBrowser&) = delete;

  // The recording program: it appends each argument as a line "[argument]".
  std::string program() const { return program_; }
  // What the program recorded so far.
  std::string Opened() const;
  // Waits up to 20 seconds for a first record and returns all of them.
  std::string WaitForOpened() const;

 private:
  void Set(const std::string& name, const std::string& value);

  TempFolder folder_;
  std::string program_;
  std::vector<std::pair<std::string, std::string>> saved_;  // variable, old value ("" when unset)
};

}  // namespace brelt_test
