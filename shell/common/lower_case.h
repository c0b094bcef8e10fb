// Addresses compared without regard to the case of their ASCII letters, as
// the engine writes schemes and hosts in lower case whatever it was given.
#pragma once

#include <string>

// Only "A" to "Z" are lowered, whatever the locale of the process (the engine
// switches it to the user's): in a Turkish locale the C library lowers "I" to
// a dotless "ı", or not at all, and "FILE://" would no longer be "file://".
inline std::string LowerCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}
