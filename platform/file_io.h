// File calls on descriptors: a std::filesystem error from errno, a descriptor
// closed when its owner goes, and writing a whole buffer.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace platform {

[[noreturn]] inline void ThrowFileError(const std::string& what, const std::filesystem::path& path,
                                        int error = errno) {
  throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

class UniqueFd {
 public:
  explicit UniqueFd(int descriptor = -1) : descriptor_(descriptor) {}
  ~UniqueFd() {
    if (descriptor_ >= 0) close(descriptor_);  // a failure here has nothing left to lose
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      if (descriptor_ >= 0) close(descriptor_);  // as in the destructor
      descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
  }

  int get() const { return descriptor_; }
  explicit operator bool() const { return descriptor_ >= 0; }
  // A second descriptor of the same open file, which shares its flock; an
  // empty one when none can be made (errno tells why).
  UniqueFd Duplicate() const { return UniqueFd(fcntl(descriptor_, F_DUPFD_CLOEXEC, 0)); }
  // Closes now and says whether close succeeded (a late write error shows here).
  bool Close() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    return close(descriptor) == 0;
  }

 private:
  int descriptor_;
};

// Writes every byte, as often as write needs. Throws like ThrowFileError.
inline void WriteAll(int descriptor, const char* bytes, size_t count, const std::filesystem::path& file) {
  while (count > 0) {
    const ssize_t written = write(descriptor, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) ThrowFileError("cannot write", file);
    bytes += written;
    count -= static_cast<size_t>(written);
  }
}

// Reads what one read call gives into `buffer`, trying again after a signal;
// 0 at the end of the file. Throws `what` like ThrowFileError.
inline size_t ReadSome(int descriptor, std::vector<char>& buffer, const std::filesystem::path& file,
                       const std::string& what) {
  for (;;) {
    const ssize_t count = read(descriptor, buffer.data(), buffer.size());
    if (count >= 0) return static_cast<size_t>(count);
    if (errno != EINTR) ThrowFileError(what, file);
  }
}

}  // namespace platform
