// Starting, watching and ending the real brelt in a test's own program folder.
#include "tests/e2e/support/brelt_run.h"

#include <filesystem>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/message_box_log.h"
#include "tests/support/wait_until.h"

namespace brelt_test {

namespace fs = std::filesystem;

namespace {

constexpr char kProgramFolderName[] = "brelt";
constexpr char kProgramName[] = "brelt";
constexpr char kExtensionName[] = "libbrelt-renderer.so";
constexpr char kEngineModuleFolderName[] = "engine";
constexpr char kEngineModuleName[] = "libbrelt-engine.so";

// A source that does not exist is skipped without error, and then the target folder is not created
// either; the copy keeps the file's own name.
void CopyIntoFolder(const fs::path& file, const fs::path& folder) {
  if (!fs::exists(file)) return;
  fs::create_directories(folder);
  CopyFile(file.string(), (folder / file.filename()).string());
}

}  // namespace

// temp_ is declared before program_folder_, so it exists when this initialiser uses its path; with
// an empty root the program folder is simply temp/brelt.
BreltRun::BreltRun(const std::string& root) : program_folder_(temp_.path() / root / kProgramFolderName) {
  fs::create_directories(program_folder_);
  // Copies, not links: the program finds its folder through its own file.
  CopyIntoFolder(fs::path(BRELT_PROGRAM_DIR) / kProgramName, program_folder_);
  CopyIntoFolder(fs::path(BRELT_PROGRAM_DIR) / kExtensionName, program_folder_);
  // The engine module goes into an "engine" subfolder of the program folder, made only when the
  // module exists.
  CopyIntoFolder(fs::path(BRELT_PROGRAM_DIR) / kEngineModuleFolderName / kEngineModuleName,
                 program_folder_ / kEngineModuleFolderName);
}

BreltRun::~BreltRun() { Kill(); }

std::string BreltRun::ProgramFolder() const { return program_folder_.string(); }

void BreltRun::AddProgramFile(const std::string& relative_path, const std::string& bytes) const {
  WriteFile(fs::path(ProgramFolder()) / relative_path, bytes);
}

void BreltRun::Start(const std::vector<std::string>& arguments, const std::string& working_folder) {
  const std::string program = (fs::path(ProgramFolder()) / kProgramName).string();
  // The captured files sit at the temp folder's top, outside the program folder; StandardOutput,
  // StandardError and MessageBoxes read them back under these same names.
  const std::string out = temp_ / "stdout.txt";
  const std::string err = temp_ / "stderr.txt";
  const std::string boxes = temp_ / "boxes.log";

  ChildOptions options;
  options.program = program;
  options.arguments = arguments;
  // The script runs under sh -c with the program path as $0 and the test's arguments as $1
  // onwards; e.g. script 'exec "$0" "$@"' with arguments {"--x"} becomes sh -c script
  // /tmp/…/brelt/brelt --x.
  if (!launcher_.empty()) {
    options.program = "/bin/sh";
    options.arguments = {"-c", launcher_, program};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  }
  options.working_folder = working_folder.empty() ? temp_.path() : fs::path(working_folder);
  // Without NO_AT_BRIDGE, GTK asks the run's new bus for an accessibility bus
  // at start, which a loaded machine may answer only after the 25 s time-out
  // (its launcher starts first), while the window waits.
  options.environment = {std::string(platform::kMessageBoxLogVariable) + "=" + boxes,
                         "DBUS_SESSION_BUS_ADDRESS=" + bus_.address(), "NO_AT_BRIDGE=1"};
  if (!display_.empty()) options.environment.push_back("DISPLAY=" + display_);
  // Variables from SetEnvironment come after the fixed ones, in the order set; a name set twice is
  // added twice rather than replaced.
  for (const auto& [name, value] : environment_) options.environment.push_back(name + "=" + value);
  options.standard_output = out;
  options.standard_error = err;
  options.append_output = false;
  options.own_process_group = true;  // so that WebKit's processes end with it
  // exit_code_ is cleared after the new child is in place, so WaitForExit does not report the
  // previous run's code.
  child_ = ChildProgram(options);
  exit_code_.reset();
}

// Polls every 20 ms; once an exit is seen its code is kept in exit_code_, so later calls return it
// at once without asking the child again.
std::optional<int> BreltRun::WaitForExit(std::chrono::milliseconds timeout) {
  WaitUntil(
      [this] {
        // A child that was never started (pid not positive) ends the wait at once, with no code.
        if (exit_code_ || child_.pid() <= 0) return true;
        int status = 0;
        if (!child_.HasExited(&status)) return false;
        // A normal exit gives its status; death by a signal gives 128 plus the signal number, as
        // shells report it, e.g. SIGKILL (9) gives 137.
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
      },
      timeout, std::chrono::milliseconds(20));
  return exit_code_;
}

// Never started counts as not running; otherwise running means no exit has been seen after a
// zero-length wait.
bool BreltRun::Running() { return child_.pid() > 0 && !WaitForExit(std::chrono::milliseconds(0)); }

int BreltRun::Run(const std::vector<std::string>& arguments, std::chrono::milliseconds timeout,
                  const std::string& working_folder) {
  Start(arguments, working_folder);
  std::optional<int> code = WaitForExit(timeout);
  // -1 cannot clash with a code from WaitForExit, which is 0 to 255 or 128 plus a signal number.
  return code ? *code : -1;
}

// The whole group goes: WebKit's processes too.
void BreltRun::Kill() { child_.Stop(); }

std::string BreltRun::Processes() const {
  if (child_.pid() <= 0) return "";
  // Keeps ps's heading and every process whose group id is brelt's pid, since brelt leads its own
  // group (own_process_group).
  const std::string command =
      "ps -e -o pid,pgid,stat,etime,rss,comm | awk 'NR == 1 || $2 == " + std::to_string(child_.pid()) + "'";
  std::string listing;
  // When the command cannot be started the listing stays empty.
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) listing += buffer;
    pclose(pipe);
  }
  return listing;
}

std::vector<pid_t> BreltRun::WebProcesses() const {
  std::vector<pid_t> found;
  if (child_.pid() <= 0) return found;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Only the numeric entries of /proc are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    std::getline(in, stat);  // empty for a process that has ended meanwhile
    // The command name lies between the first '(' and the last ')', since the name itself may hold
    // parentheses or spaces; the state and the parent pid follow it.
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string command = stat.substr(open + 1, close - open - 1);
    // close + 2 skips the ')' and the space after it.
    std::istringstream rest(stat.substr(close + 2));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    // The kernel keeps only 15 characters of a command name, hence the cut prefix; only direct
    // children of brelt count, not their own children.
    if (parent == child_.pid() && command.rfind("WebKitWebProces", 0) == 0) found.push_back(std::stoi(name));
  }
  return found;
}

// A file that does not exist yet, as before any Start, reads as empty.
std::string BreltRun::StandardOutput() const { return fs::exists(temp_ / "stdout.txt") ? ReadFile(temp_ / "stdout.txt") : ""; }

std::string BreltRun::StandardError() const { return fs::exists(temp_ / "stderr.txt") ? ReadFile(temp_ / "stderr.txt") : ""; }

std::vector<platform::MessageBoxRecord> BreltRun::MessageBoxes() const {
  return platform::ReadMessageBoxLog(temp_ / "boxes.log");
}

// Binding to port 0 lets the kernel pick a free port, read back with getsockname; the socket is
// closed before the port is returned.
int FreeLoopbackPort() {
  const int socket_fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(socket_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(socket_fd);
    throw std::runtime_error("no free port");
  }
  close(socket_fd);
  // sin_port is in network byte order, hence ntohs.
  return ntohs(address.sin_port);
}

// Reads only the IPv4 table; listeners on IPv6 sockets are not listed.
std::vector<std::string> ListeningAddresses() {
  std::vector<std::string> addresses;
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (state != "0A") continue;  // LISTEN
    // The local field is 8 hex digits of address, a colon and hex port; e.g. "0100007F:1F90" gives
    // address 0x0100007F and port 8080.
    const unsigned long ip = std::stoul(local.substr(0, 8), nullptr, 16);
    const unsigned long port = std::stoul(local.substr(9), nullptr, 16);
    // The kernel prints s_addr as a native integer, so it goes back into s_addr with no byte swap;
    // on a little-endian machine 0x0100007F reads as 127.0.0.1.
    in_addr address{static_cast<in_addr_t>(ip)};
    addresses.push_back(std::string(inet_ntoa(address)) + ":" + std::to_string(port));
  }
  return addresses;
}

}  // namespace brelt_test
