// Paths are UTF-8 bytes on this system: wide path texts and the path library
// convert through UTF-8, whatever the process locale says.
#pragma once

#include <boost/filesystem/path.hpp>
#include <string>

namespace bx {

// Makes UTF-8 the path library's narrow encoding for the whole process. Done
// once; later calls return at once. Call before the first wide conversion.
void UseUtf8PathEncoding();

std::string ToUtf8(const std::wstring& wide);
std::wstring ToWide(const std::string& utf8);

// A path from a wide text, converted as UTF-8.
boost::filesystem::path WidePath(const std::wstring& wide);

}  // namespace bx
