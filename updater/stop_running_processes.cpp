// Waiting for brelt and stopping the desktop product before an update.
#include "updater/stop_running_processes.h"

#include "platform/console.h"
#include "platform/process_walk.h"
#include "updater/program_names.h"

namespace updater {

bool StopRunningProcesses() {
  // The snapshot is taken once: processes started after it are not seen.
  for (const platform::RunningProcess& process : platform::SnapshotProcesses()) {
    const bool isBrelt = process.name == BreltProgramName();
    const bool isProduct = process.name == ProductProgramName();
    if (!isBrelt && !isProduct) continue;
    std::optional<platform::OpenedProcess> opened = platform::OpenedProcess::Open(process.id);
    if (!opened) continue;  // not ours to wait for or to stop
    if (isBrelt) {
      platform::PrintLine("Wait brelt quit...");
      if (!opened->WaitForEnd()) return false;
    } else if (!opened->Terminate()) {
      return false;
    }
  }
  return true;
}

}  // namespace updater
