// A shared module that a program loads at run time from a path it names, held
// open for as long as its owner lives, and the folder of the running program
// where such modules lie.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class LoadableModule {
 public:
  // Loads the module at `path`, which must be absolute: a module is never
  // looked for on the library search path. Empty, with `error` saying why, when
  // the file is missing or is no loadable module.
  static std::optional<LoadableModule> Open(const std::filesystem::path& path, std::string& error);

  // The address of the exported symbol `name`; null, with `error` saying why,
  // when the module does not export it.
  void* Symbol(const char* name, std::string& error) const;

 private:
  struct Closer {
    void operator()(void* handle) const;
  };

  explicit LoadableModule(void* handle) : handle_(handle) {}

  std::unique_ptr<void, Closer> handle_;
};

// The running program's own file (not argv[0], which may be a bare name found
// on the search path); empty, with `error` saying why, when it cannot be read.
std::filesystem::path RunningProgramPath(std::string& error);

// The folder of that file, or empty as above.
std::filesystem::path RunningProgramFolder(std::string& error);

// The program's path from the name it was started by (its first argument). A
// name without "/" (or none) was found on the search path, never in the
// current folder, so the running program's own file stands in for it; where
// that cannot be read the name stays.
std::string StartedProgramPath(const std::string& started_as);

}  // namespace platform
