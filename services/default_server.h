// The maker's server that brelt uses when the switch "tarvserver" names none:
// its address (no trailing "/"), and its host name alone, which the multi-file
// upload falls back to (libcurl then assumes HTTP).
#pragma once

namespace brelt {

inline constexpr char kDefaultServer[] = "http://www.kovra.com";
inline constexpr char kDefaultServerHost[] = "www.kovra.com";

}  // namespace brelt
