// Console-log entries and error pages.
#include "shell/browser/page_event_texts.h"

std::string ConsoleLogEntry(const std::string& message, const std::string& source, int line) {
  return "Message: " + message + "\r\nSource: " + source + "\r\nLine: " + std::to_string(line) +
         "\r\n-----------------------\r\n";
}

std::string EscapeHtml(const std::string& text) {
  std::string escaped;
  // The reserve fits text with nothing to escape; each escaped character adds three to five bytes
  // beyond it.
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string LoadErrorPage(const std::string& failed_url, const std::string& error_text, int error_code) {
  // The error code goes in as a plain number and needs no escaping, so code -105 shows as (-105).
  return "<html><body><h2>Failed to load URL " + EscapeHtml(failed_url) + " with error " + EscapeHtml(error_text) +
         " (" + std::to_string(error_code) + ").</h2></body></html>";
}
