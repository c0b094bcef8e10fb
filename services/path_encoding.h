// Paths are UTF-8 bytes on this system: wide path texts and the path library
// convert through UTF-8, whatever the process locale says.
#pragma once

#include <filesystem>
#include <string>

namespace bx {

// Makes UTF-8 the path library's narrow encoding for the whole process. Done
// once; later calls return at once. Call before the first wide conversion.
void UseUtf8PathEncoding();

std::string ToUtf8(const std::wstring& wide);
std::wstring ToWide(const std::string& utf8);

// A path from a wide text, converted as UTF-8.
std::filesystem::path WidePath(const std::wstring& wide);

// `name` below `folder`, also when `name` starts with "/" (where the plain
// operator / would give `name` alone).
std::filesystem::path JoinBelow(const std::filesystem::path& folder, const std::filesystem::path& name);

// A name made from `pattern` with each '%' replaced by a random hexadecimal
// digit, for files that no other writer may pick by chance.
std::filesystem::path UniquePath(const std::string& pattern);

}  // namespace bx
