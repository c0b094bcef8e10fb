// Percent-encoding the bytes of a path for an address.
#include "shell/common/address_path.h"

#include <cstring>

std::string AddressPath(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  // Bytes are taken as unsigned values, so each byte of a multi-byte character gets its own
  // escape.
  for (unsigned char byte : path) {
    // The byte != 0 test matters because strchr also finds the terminating NUL, which would keep a
    // 0 byte unencoded.
    const bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                      (byte != 0 && std::strchr("-._~!$&'()*+,;=:@/", byte));
    if (kept) {
      encoded += static_cast<char>(byte);
    } else {
      // The high nibble comes first, in upper-case hex: "#" (0x23) becomes "%23".
      encoded += {'%', kHex[byte >> 4], kHex[byte & 15]};
    }
  }
  return encoded;
}
