// The local start page's address.
#include "shell/common/local_page_address.h"

#include <algorithm>

std::string LocalPageAddress(const std::string& program_folder, const std::string& localurl) {
  std::string path = program_folder + localurl;
  std::replace(path.begin(), path.end(), '\\', '/');
  return "file://" + path;
}
