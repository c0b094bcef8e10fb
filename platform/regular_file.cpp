// Opening regular files for reading or appending without waiting on anything else.
#include "platform/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace platform {

namespace {

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Opens `file` with `open_flags` as OpenRegularFile says.
RegularFile OpenRegular(const std::filesystem::path& file, int open_flags) {
  RegularFile opened;
  UniqueFd descriptor(open(file.c_str(), open_flags | O_NONBLOCK | O_CLOEXEC, 0666));
  if (!descriptor || fstat(descriptor.get(), &opened.status) != 0) {
    opened.error = errno;
    return opened;
  }
  if (!S_ISREG(opened.status.st_mode)) {
    opened.not_regular = true;
    return opened;
  }
  const int flags = fcntl(descriptor.get(), F_GETFL);
  if (flags < 0 || fcntl(descriptor.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    opened.error = errno;
    return opened;
  }
  opened.descriptor = std::move(descriptor);
  return opened;
}

// A full disk may take the first part of an append and refuse the rest. That
// part, `written` bytes, is cut off again, so that the file keeps whole
// entries only and the next append does not continue a torn one; unless
// another writer appended between or after its pieces, whose bytes must stay.
void CutOffPartialAppend(int descriptor, off_t start, size_t written) {
  if (written == 0) return;
  const off_t end = lseek(descriptor, 0, SEEK_CUR);
  struct stat status {};
  if (end != start + static_cast<off_t>(written) || fstat(descriptor, &status) != 0 || status.st_size != end) return;
  if (ftruncate(descriptor, start) != 0) {
    // Deliberately quiet: the failed write is what the caller hears of.
  }
}

}  // namespace

RegularFile OpenRegularFile(const std::filesystem::path& file) { return OpenRegular(file, O_RDONLY); }

std::string OpenedFileName(const UniqueFd& opened) { return "/proc/self/fd/" + std::to_string(opened.get()); }

void AppendToRegularFile(const std::filesystem::path& file, const std::string& bytes) {
  RegularFile output = OpenRegular(file, O_WRONLY | O_APPEND | O_CREAT);
  if (output.not_regular) ThrowFileError("not a regular file", file, EINVAL);
  if (!output.descriptor) ThrowFileError("cannot open the file", file, output.error);
  const int descriptor = output.descriptor.get();
  off_t start = -1;  // where the first piece went
  for (size_t written = 0; written < bytes.size();) {
    const ssize_t count = write(descriptor, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      const int error = errno;
      CutOffPartialAppend(descriptor, start, written);
      ThrowFileError("cannot write", file, error);
    }
    if (written == 0) start = lseek(descriptor, 0, SEEK_CUR) - count;
    written += static_cast<size_t>(count);
  }
  if (!output.descriptor.Close()) ThrowFileError("cannot write", file);
}

RegularFile OpenRegularSource(const std::filesystem::path& source) {
  RegularFile input = OpenRegularFile(source);
  if (input.not_regular) ThrowFileError("not a regular file", source, EINVAL);
  if (!input.descriptor) ThrowFileError("cannot read the file", source, input.error);
  return input;
}

bool ReadWhileStill(const RegularFile& opened, const std::filesystem::path& file,
                    const std::function<void(const char* bytes, size_t count)>& consume) {
  const struct stat& before = opened.status;
  std::vector<char> buffer(1 << 16);
  // One byte past the size at the open tells a grown file without reading on.
  uintmax_t left = static_cast<uintmax_t>(before.st_size) + 1;
  while (left > 0) {
    if (buffer.size() > left) buffer.resize(static_cast<size_t>(left));
    const size_t count = ReadSome(opened.descriptor.get(), buffer, file, "cannot read the file");
    if (count == 0) break;
    consume(buffer.data(), count);
    left -= count;
  }
  struct stat after {};
  if (fstat(opened.descriptor.get(), &after) != 0) ThrowFileError("cannot read the file", file);
  return left > 0 && after.st_size == before.st_size && SameTime(after.st_mtim, before.st_mtim) &&
         SameTime(after.st_ctim, before.st_ctim);
}

void CopyWhileStill(const RegularFile& input, const std::filesystem::path& source, int output,
                    const std::filesystem::path& destination) {
  const bool still =
      ReadWhileStill(input, source, [&](const char* piece, size_t count) { WriteAll(output, piece, count, destination); });
  if (!still) ThrowFileError("the file changes while it is copied", source, EBUSY);
}

RegularFile ReadWholeWhileStill(const std::filesystem::path& file, const std::function<void()>& restart,
                                const std::function<void(const char* bytes, size_t count)>& consume) {
  for (int tries = 0; tries < kStillReadTries; ++tries) {
    if (tries > 0) restart();
    RegularFile opened = OpenRegularFile(file);
    if (!opened.descriptor || ReadWhileStill(opened, file, consume)) return opened;
  }
  ThrowFileError("the file changes while it is read", file, EBUSY);
}

bool IsWantOfResources(const std::error_code& error) {
  return error == std::errc::too_many_files_open || error == std::errc::too_many_files_open_in_system ||
         error == std::errc::not_enough_memory;
}

std::optional<std::string> ReadRegularFile(const std::filesystem::path& file) {
  std::string bytes;
  const RegularFile opened = ReadWholeWhileStill(
      file, [&] { bytes.clear(); }, [&](const char* piece, size_t count) { bytes.append(piece, count); });
  if (IsWantOfResources(std::error_code(opened.error, std::generic_category()))) {
    ThrowFileError("cannot open the file", file, opened.error);
  }
  if (!opened.descriptor) return std::nullopt;
  return bytes;
}

void CopyRegularFile(const std::filesystem::path& source, const std::filesystem::path& destination) {
  const RegularFile input = OpenRegularSource(source);
  UniqueFd output(open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       input.status.st_mode & 07777));
  if (!output) ThrowFileError("cannot create the file", destination);
  try {
    CopyWhileStill(input, source, output.get(), destination);
    if (!output.Close()) ThrowFileError("cannot write", destination);
  } catch (...) {
    unlink(destination.c_str());  // the failure itself is what the caller needs to know
    throw;
  }
}

}  // namespace platform
