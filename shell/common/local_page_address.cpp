// The local start page's address.
#include "shell/common/local_page_address.h"

#include <algorithm>

#include "shell/common/address_path.h"

// The folder is a path of bytes and may hold anything a name may ("#", "%",
// "\", bytes that are no UTF-8), so it is percent-encoded; the switch's value
// is written as an address already (it may carry a query) and only has its
// "\" turned into "/".
std::string LocalPageAddress(const std::string& program_folder, const std::string& localurl) {
  std::string page = localurl;
  std::replace(page.begin(), page.end(), '\\', '/');
  return "file://" + AddressPath(program_folder) + page;
}
