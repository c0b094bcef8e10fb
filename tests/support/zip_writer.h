// Writes small zip archives with any entry names, symbolic links included,
// so that tests can build archives that no well-behaved packer would make.
#pragma once

#include <string>
#include <vector>

namespace brelt_test {

struct ZipEntry {
  std::string name;     // stored as given, "../x" and "/abs" included
  std::string content;  // for a link: its target
  bool link = false;
  bool utf8_name = false;  // marks the name as UTF-8, as packers do for names beyond ASCII
};

// Writes the entries, stored without compression, to `path`. Throws on failure.
void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries);

}  // namespace brelt_test
