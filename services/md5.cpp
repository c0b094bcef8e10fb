// RFC 1321's MD5: four auxiliary functions, 64 steps per block, words taken
// little-endian, chaining words added back after each block.
#include "services/md5.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/regular_file.h"

namespace {

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// One of the 64 steps: the new b from a, the auxiliary value f and the word;
// then the chaining words move one place.
inline void Step(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, uint32_t f, uint32_t word,
                 int step, int shift) {
  const uint32_t rotated = RotateLeft(a + f + word + kSine[step], shift);
  a = d;
  d = c;
  c = b;
  b += rotated;
}

void Encode(const uint32_t* words, unsigned char* bytes, size_t length) {
  for (size_t i = 0, j = 0; j < length; ++i, j += 4) {
    bytes[j] = static_cast<unsigned char>(words[i] & 0xff);
    bytes[j + 1] = static_cast<unsigned char>((words[i] >> 8) & 0xff);
    bytes[j + 2] = static_cast<unsigned char>((words[i] >> 16) & 0xff);
    bytes[j + 3] = static_cast<unsigned char>((words[i] >> 24) & 0xff);
  }
}

}  // namespace

Md5::Md5() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

Md5::Md5(const std::string& text) : Md5() {
  Update(text.data(), text.size());
  Finalize();
}

void Md5::Update(const char* bytes, size_t count) {
  Update(reinterpret_cast<const unsigned char*>(bytes), count);
}

void Md5::Update(const unsigned char* bytes, size_t count) {
  size_t index = (count_[0] >> 3) & 0x3f;
  const uint32_t added_bits = static_cast<uint32_t>(count << 3);
  count_[0] += added_bits;
  if (count_[0] < added_bits) ++count_[1];
  count_[1] += static_cast<uint32_t>(static_cast<uint64_t>(count) >> 29);

  const size_t room = 64 - index;
  size_t i = 0;
  if (count >= room) {
    std::memcpy(&buffer_[index], bytes, room);
    Transform(buffer_.data());
    for (i = room; i + 63 < count; i += 64) Transform(&bytes[i]);
    index = 0;
  }
  std::memcpy(&buffer_[index], &bytes[i], count - i);
}

void Md5::Finalize() {
  if (finalized_) return;
  unsigned char bits[8];
  Encode(count_.data(), bits, 8);
  const size_t index = (count_[0] >> 3) & 0x3f;
  const size_t padding = index < 56 ? 56 - index : 120 - index;
  static const unsigned char kPadding[64] = {0x80};
  Update(kPadding, padding);
  Update(bits, 8);
  Encode(state_.data(), digest_.data(), 16);
  buffer_.fill(0);
  count_.fill(0);
  finalized_ = true;
}

std::string Md5::HexDigest() const {
  if (!finalized_) return std::string();
  char hex[33];
  for (size_t i = 0; i < 16; ++i) std::snprintf(&hex[i * 2], 3, "%02x", digest_[i]);
  return std::string(hex, 32);
}

void Md5::Transform(const unsigned char block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) {
    x[i] = static_cast<uint32_t>(block[i * 4]) | (static_cast<uint32_t>(block[i * 4 + 1]) << 8) |
           (static_cast<uint32_t>(block[i * 4 + 2]) << 16) |
           (static_cast<uint32_t>(block[i * 4 + 3]) << 24);
  }
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  // One round per loop, each with its own auxiliary function, so that the
  // compiler can unroll every round with constant words and rotations.
  for (int step = 0; step < 16; ++step) {
    Step(a, b, c, d, (b & c) | (~b & d), x[step], step, kShift[0][step % 4]);
  }
  for (int step = 16; step < 32; ++step) {
    Step(a, b, c, d, (b & d) | (c & ~d), x[(5 * step + 1) % 16], step, kShift[1][step % 4]);
  }
  for (int step = 32; step < 48; ++step) {
    Step(a, b, c, d, b ^ c ^ d, x[(3 * step + 5) % 16], step, kShift[2][step % 4]);
  }
  for (int step = 48; step < 64; ++step) {
    Step(a, b, c, d, c ^ (b | ~d), x[(7 * step) % 16], step, kShift[3][step % 4]);
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

std::string Md5Hex(const std::string& text) { return Md5(text).HexDigest(); }

std::string Md5HexOfFile(const std::string& path) {
  // A FIFO or device in the file's place is refused, never waited on or read.
  // A digest of bytes that were never the file's at one moment (another
  // program wrote it meanwhile) would stand for no content at all.
  Md5 md5;
  const platform::RegularFile opened = platform::ReadWholeWhileStill(
      path, [&] { md5 = Md5(); }, [&](const char* piece, size_t count) { md5.Update(piece, count); });
  if (!opened.descriptor) throw std::runtime_error("cannot open " + path);
  md5.Finalize();
  return md5.HexDigest();
}
