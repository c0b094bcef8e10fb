// The process-wide state that brelt's start-up sets from the process's
// arguments: the global command line and the program's paths. brelt and its
// engine module each hold their own copy of this state, so each sets it from
// the same arguments.
#pragma once

#include <string>
#include <vector>

void SetUpProcessState(const std::vector<std::string>& arguments);
