// What the fuzz targets share: the input as a file (the readers take paths),
// message boxes recorded to nowhere instead of shown, and their properties.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace brelt_fuzz {

// Once per process: boxes go to /dev/null, so a reader's failure box costs nothing.
void SilenceMessageBoxes();

// Writes the input into one private file of this process and returns its path.
std::string InputFile(const uint8_t* data, size_t size);

// True when `name`, joined to a folder ("/" and "\\" both separators), names
// something strictly inside that folder, and holds no NUL byte.
bool StaysInsideItsFolder(std::string name);

// Ends the run with a finding when `holds` is false.
void Require(bool holds, const char* property);

}  // namespace brelt_fuzz
