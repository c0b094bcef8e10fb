// The address of the maker's server that brelt uses when the switch
// "tarvserver" names none (no trailing "/").
#pragma once

namespace brelt {

inline constexpr char kDefaultServer[] = "http://www.kovra.com";

}  // namespace brelt
