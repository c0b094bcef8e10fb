// Addresses compared without regard to the case of their ASCII letters, as
// the engine writes schemes and hosts in lower case whatever it was given.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>

inline std::string LowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}
