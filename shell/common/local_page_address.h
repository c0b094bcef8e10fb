// The address of the local page that the switch "localurl" names: the
// program folder (percent-encoded) and the switch's value joined as text, as
// a file: address.
// The window opens it, and the renderer trusts the page at that address.
#pragma once

#include <string>

std::string LocalPageAddress(const std::string& program_folder, const std::string& localurl);
