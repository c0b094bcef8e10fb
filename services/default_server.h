// The maker's server that the uploads post to when the switch "tarvserver"
// names none: its base address (no trailing "/"), and its host name alone,
// which the multi-file upload falls back to (libcurl then assumes HTTP).
#pragma once

namespace bx {

inline constexpr char kDefaultServerUrl[] = "http://www.kovra.com";
inline constexpr char kDefaultServerHost[] = "www.kovra.com";

}  // namespace bx
