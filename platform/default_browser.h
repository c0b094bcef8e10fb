// The user's default web browser, standing in for the browser that the
// registry names on the original platform: the desktop's default handler for
// "http" addresses by the XDG rules (the user's and the system's
// mimeapps.list and the desktop files they name), found through GIO.
#pragma once

#include <string>

namespace platform {

// Starts the default browser with `address` as one argument of its own.
// False when there is no default browser or it could not be started. Throws
// std::invalid_argument for an address that the browser would take for an
// option of its own (a leading "-") or that cannot be passed whole (a NUL byte).
bool OpenInDefaultBrowser(const std::string& address);

}  // namespace platform
