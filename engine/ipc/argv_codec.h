// The command line handed to the web process: its argv as a GVariant of type
// "aay", one byte string a word, so that a switch value that is not UTF-8 (a
// folder name in another encoding) reaches the renderer byte for byte.
#pragma once

#include <glib.h>

#include <string>
#include <vector>

namespace engine {

// A floating reference.
GVariant* ArgvToVariant(const std::vector<std::string>& argv);
// Empty for a variant of another type.
std::vector<std::string> ArgvFromVariant(GVariant* variant);

}  // namespace engine
