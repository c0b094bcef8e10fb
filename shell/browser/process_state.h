// The process-wide state that brelt's start-up sets from the process's
// arguments: the global command line and the program's paths. brelt and its
// engine module each hold their own copy of this state, so each sets it from
// the same arguments.
#pragma once

#include <string>
#include <vector>

// The process's arguments, the first naming the program's own file when the
// program was found on the search path, so that the program folder, the
// engine and the renderers all see where brelt lies.
std::vector<std::string> ProcessArguments(int argc, char** argv);

void SetUpProcessState(const std::vector<std::string>& arguments);
