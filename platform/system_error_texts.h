// The C library's texts of system errors as the system's own strings are:
// UTF-8.
#pragma once

namespace platform {

// From here on, the C library gives the texts of system errors ("No such
// file or directory", in the language of the user's locale, which the web
// engine switches brelt's processes to) in UTF-8 whatever the character set
// of that locale: under a Latin-1 or Latin-5 one they were bytes that no box,
// page or JSON text could show.
void SystemErrorTextsInUtf8();

}  // namespace platform
