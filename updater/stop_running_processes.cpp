// Waiting for brelt and stopping the desktop product before an update.
#include "updater/stop_running_processes.h"

#include "platform/console.h"
#include "platform/process_walk.h"
#include "updater/program_names.h"

namespace updater {

bool StopRunningProcesses() {
  // The snapshot is taken once: processes started after it are not seen.
  for (const platform::RunningProcess& process : platform::SnapshotProcesses()) {
    const bool is_brelt = process.name == BreltProgramName();
    const bool is_product = process.name == ProductProgramName();
    if (!is_brelt && !is_product) continue;
    std::optional<platform::OpenedProcess> opened = platform::OpenedProcess::Open(process);
    if (!opened) continue;  // not ours to wait for or to stop
    if (is_brelt) {
      platform::PrintLine("Wait brelt quit...");
      if (!opened->WaitForEnd()) return false;
    } else if (!opened->Terminate()) {
      return false;
    }
  }
  return true;
}

}  // namespace updater
