// Run-time loading of shared modules with the dynamic loader.
#include "platform/loadable_module.h"

#include <dlfcn.h>

namespace platform {

namespace {

std::string LastLoaderError() {
  const char* text = dlerror();
  return text ? text : "unknown error of the dynamic loader";
}

}  // namespace

std::optional<LoadableModule> LoadableModule::Open(const std::filesystem::path& path, std::string& error) {
  if (!path.is_absolute()) {
    error = path.string() + " is not an absolute path";
    return std::nullopt;
  }
  // Closing the handle must never unmap the module: what it loads (GTK, WebKit)
  // keeps threads and registered types alive until the process ends.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) {
    error = LastLoaderError();
    return std::nullopt;
  }
  return LoadableModule(handle);
}

void* LoadableModule::Symbol(const char* name, std::string& error) const {
  dlerror();  // a null symbol is told from a missing one by the error alone
  void* address = dlsym(handle_.get(), name);
  if (!address) error = LastLoaderError();
  return address;
}

// Closing a handle that dlopen gave cannot fail in a way the owner could mend.
void LoadableModule::Closer::operator()(void* handle) const { dlclose(handle); }

std::filesystem::path RunningProgramPath(std::string& error) {
  std::error_code failure;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failure);
  if (failure) {
    error = "the program's own path is unknown (" + failure.message() + ")";
    return {};
  }
  return program;
}

std::filesystem::path RunningProgramFolder(std::string& error) { return RunningProgramPath(error).parent_path(); }

std::string StartedProgramPath(const std::string& started_as) {
  if (started_as.find('/') != std::string::npos) return started_as;
  std::string error;
  const std::string program = RunningProgramPath(error).string();
  return program.empty() ? started_as : program;
}

}  // namespace platform
