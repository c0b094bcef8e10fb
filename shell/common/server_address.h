// The server that brelt's own transfers address: the switch "tarvserver"
// when it is given, else the built-in default server.
#pragma once

#include <string>

std::string ServerAddress();
