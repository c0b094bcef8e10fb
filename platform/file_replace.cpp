// Atomic replacement of a file by a copy or by new bytes.
#include "platform/file_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <functional>
#include <system_error>

namespace platform {
namespace {

namespace fs = std::filesystem;

// A hidden name beside the destination, unique to this process and call, and
// short whatever the destination's name: a name of 255 bytes has no room for
// anything added to it.
fs::path CopyNameBeside(const fs::path& destination) {
  static std::atomic<unsigned> calls{0};
  return destination.parent_path() /
         (".replace-" + std::to_string(getpid()) + "-" + std::to_string(calls++) + ".tmp");
}

void FlushToDisk(const fs::path& file) {
  const int descriptor = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  const bool flushed = descriptor >= 0 && fsync(descriptor) == 0;
  const int error = errno;
  if (descriptor >= 0) close(descriptor);
  if (!flushed) {
    throw fs::filesystem_error("cannot flush the copy to disk", file,
                               std::error_code(error, std::generic_category()));
  }
}

// `write` fills the file beside the destination, which then takes its place.
void ReplaceWith(const std::function<void(const fs::path&)>& write, const fs::path& destination) {
  const fs::path copy = CopyNameBeside(destination);
  try {
    write(copy);
    std::error_code noDestination;
    const fs::file_status replaced = fs::status(destination, noDestination);
    if (!noDestination && fs::exists(replaced)) fs::permissions(copy, replaced.permissions());
    FlushToDisk(copy);
    fs::rename(copy, destination);
  } catch (...) {
    std::error_code ignored;  // the failure itself is what the caller needs to know
    fs::remove(copy, ignored);
    throw;
  }
}

}  // namespace

void ReplaceFileWithCopy(const fs::path& source, const fs::path& destination) {
  ReplaceWith([&](const fs::path& copy) { fs::copy_file(source, copy, fs::copy_options::overwrite_existing); },
              destination);
}

void ReplaceFileWithBytes(const std::string& bytes, const fs::path& destination) {
  ReplaceWith(
      [&](const fs::path& copy) {
        std::ofstream out(copy, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
          throw fs::filesystem_error("cannot write the file", copy, std::make_error_code(std::errc::io_error));
        }
      },
      destination);
}

}  // namespace platform
