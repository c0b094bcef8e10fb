// Where the running program lives: set once at start-up from the program's
// own path; its folder locates every file that lies next to the program, and
// the folder above it is the installation root.
#pragma once

#include <filesystem>
#include <string>

class AppPaths {
 public:
  // The process-wide instance, created on first use from any thread.
  static AppPaths* GetInstance();

  // Fills programPath and programFolder from the program's own path (UTF-8,
  // absolute or relative to the current folder). Called once at start-up.
  static void SetRoot(const std::string& program_path_text);

  std::string programPath;             // the program's own path, made absolute
  std::filesystem::path programFolder;  // empty until SetRoot has run
  std::filesystem::path startFolder;    // the current folder at creation; empty when gone

 private:
  AppPaths();
};

// Removes "." and ".." elements and resolves the symbolic links met on the way;
// ".." after a link applies to the link's target.
std::filesystem::path NormalizePath(const std::filesystem::path& path);
