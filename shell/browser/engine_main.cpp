// The entry of libbrelt-engine, the module that brelt loads from its program
// folder for the command word openweb. The module has its own copy of the
// process-wide state, which it sets from the arguments that brelt hands over.
#include <type_traits>

#include "shell/browser/engine_module_entry.h"
#include "shell/browser/engine_start.h"

extern "C" __attribute__((visibility("default"))) bool BreltEngineOpenWeb(AppContext& context) {
  static_assert(std::is_same_v<decltype(&BreltEngineOpenWeb), EngineModuleEntry>);
  return StartEngineAndOpenWeb(context);
}
