// Stands in for the wide texts of the original platform's system errors.
#include "platform/system_error_texts.h"

#include <libintl.h>

#include <iostream>

namespace platform {

void SystemErrorTextsInUtf8() {
  // strerror, and the std::system_error texts made from it, are messages of
  // the C library's own text domain.
  if (!bind_textdomain_codeset("libc", "UTF-8")) std::cerr << "system error texts stay in the locale's character set\n";
}

}  // namespace platform
