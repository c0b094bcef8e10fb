// Addresses of schemes that belong to other programs ("spotify:"): the
// stand-in for the operating system's handler of a URL scheme is the
// desktop's default handler for it (mimeapps.list and desktop files, found
// through GIO as x-scheme-handler/<scheme>).
#pragma once

#include <string>

namespace platform {

// Starts the desktop's default program for `uri`'s scheme with `uri`. False
// when no program handles that scheme or it cannot be started.
bool OpenWithSchemeHandler(const std::string& uri);

}  // namespace platform
