// Paths are bytes on this system, UTF-8 where they come from a page.
#pragma once

#include <filesystem>
#include <string>

namespace bx {

// `name` below `folder`, also when `name` starts with "/" (where the plain
// operator / would give `name` alone).
std::filesystem::path JoinBelow(const std::filesystem::path& folder, const std::filesystem::path& name);

// A name made from `pattern` with each '%' replaced by a random hexadecimal
// digit, for files that no other writer may pick by chance.
std::filesystem::path UniquePath(const std::string& pattern);
// Whether `name` is one that UniquePath can make from `pattern`.
bool FitsUniquePattern(const std::string& name, const std::string& pattern);

}  // namespace bx
