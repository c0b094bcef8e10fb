// A path as the path part of an address: the bytes that an address cannot
// hold as they are (a blank, "%", "#", "?", "\", a double quote, bytes of
// 0x80 and above) are percent-encoded, so that the address names exactly
// these bytes.
#pragma once

#include <string>

std::string AddressPath(const std::string& path);
