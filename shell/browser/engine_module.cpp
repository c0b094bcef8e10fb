// Loading the engine module on first use and keeping it loaded until the
// process ends.
#include "shell/browser/engine_module.h"

#include <iostream>
#include <optional>
#include <string>

#include "platform/loadable_module.h"
#include "shell/browser/engine_module_entry.h"

namespace {

constexpr int kNoEngineModuleExitCode = 1;

std::optional<platform::LoadableModule> g_engine_module;

// The module's entry, loading the module first; null with `error` set when it
// cannot be loaded (the loader's text names the file).
EngineModuleEntry LoadEntry(std::string& error) {
  if (!g_engine_module) {
    const std::filesystem::path folder = platform::RunningProgramFolder(error);
    if (folder.empty()) return nullptr;
    g_engine_module = platform::LoadableModule::Open(folder / kEngineModulePath, error);
    if (!g_engine_module) return nullptr;
  }
  return reinterpret_cast<EngineModuleEntry>(g_engine_module->Symbol(kEngineModuleEntryName, error));
}

}  // namespace

bool RunOpenWebInEngineModule(AppContext& context) {
  std::string error;
  const EngineModuleEntry entry = LoadEntry(error);
  if (entry) return entry(context);
  std::cerr << "openweb: the engine module cannot be loaded: " << error << std::endl;
  context.exit_code = kNoEngineModuleExitCode;
  return false;
}
