// Whether a locale is installed on this machine, for tests that run programs
// under a user's locale (scripts/install-deps.sh generates the ones they use).
#pragma once

#include <locale.h>

namespace brelt_test {

// A German locale with the Latin-1 character set, as older installations have.
inline constexpr char kLatin1Locale[] = "de_DE.ISO-8859-1";
// A Turkish locale with its own 8-bit character set.
inline constexpr char kLatin5Locale[] = "tr_TR.ISO-8859-9";

inline bool LocaleInstalled(const char* name) {
  locale_t locale = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
  if (!locale) return false;
  freelocale(locale);
  return true;
}

}  // namespace brelt_test
