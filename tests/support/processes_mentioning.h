// Finding processes of the machine by their command line, for tests that
// must see a program that another program started.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace brelt_test {

// The processes whose command line holds `text`. Processes come and go while
// /proc is read (other tests run beside this one): one that ends meanwhile is
// left out, never an error.
std::vector<pid_t> ProcessesMentioning(const std::string& text);

}  // namespace brelt_test
