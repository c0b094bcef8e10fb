// MD5 message digests (RFC 1321) as 32 lower-case hexadecimal digits, for the
// digests of version lists and of downloaded files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class Md5 {
 public:
  Md5();
  // Digests the text at once: the digest is ready on return.
  explicit Md5(const std::string& text);

  void Update(const unsigned char* bytes, size_t count);
  void Update(const char* bytes, size_t count);
  // Completes the digest; a second call does nothing.
  void Finalize();
  // The digest as 32 lower-case hex digits; empty before Finalize.
  std::string HexDigest() const;

 private:
  void Transform(const unsigned char block[64]);

  bool finalized_ = false;
  std::array<unsigned char, 64> buffer_{};
  std::array<uint32_t, 2> count_{};  // bits, low word first
  std::array<uint32_t, 4> state_{};
  std::array<unsigned char, 16> digest_{};
};

// The hex digest of a text.
std::string Md5Hex(const std::string& text);

// The hex digest of a file's raw bytes as they stood at one moment, read in
// pieces; a file that changes while it is read is read anew, up to
// platform::kStillReadTries times. Throws std::runtime_error when the file
// cannot be opened or read, is not a regular file, or changed at every try.
std::string Md5HexOfFile(const std::string& path);
