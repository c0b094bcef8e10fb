// The texts the browser makes from page events: the entry of "console.log"
// and the error page of a failed load.
#pragma once

#include <string>

// "Message: ", the message, "Source: ", the source, "Line: ", the line and a
// line of 23 dashes, each line ending in CR LF.
std::string ConsoleLogEntry(const std::string& message, const std::string& source, int line);

// `text` with &, <, >, " and ' as HTML character references.
std::string EscapeHtml(const std::string& text);

// The page shown in place of a failed load; the address and the error text
// are escaped, so they show as text whatever they hold.
std::string LoadErrorPage(const std::string& failed_url, const std::string& error_text, int error_code);
