// The trust rule for pages, by origin: scheme, host and port for http and
// https; for file addresses, the normalised path below the program folder.
#include "shell/renderer/trusted_pages.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "engine/common/command_line.h"
#include "engine/common/frame.h"
#include "engine/renderer/v8_context.h"
#include "services/app_paths.h"
#include "services/global_switches.h"

namespace fs = boost::filesystem;

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// "scheme://host:port" with the default port written out, for http and https
// addresses; nothing for any other address.
std::optional<std::string> WebOrigin(const std::string& url) {
  const size_t scheme_end = url.find("://");
  if (scheme_end == std::string::npos) return std::nullopt;
  const std::string scheme = Lower(url.substr(0, scheme_end));
  if (scheme != "http" && scheme != "https") return std::nullopt;
  const size_t host_start = scheme_end + 3;
  std::string authority = url.substr(host_start, url.find_first_of("/?#", host_start) - host_start);
  authority = authority.substr(authority.rfind('@') == std::string::npos ? 0 : authority.rfind('@') + 1);
  std::string host = authority;
  std::string port = scheme == "http" ? "80" : "443";
  const size_t colon = authority.rfind(':');
  if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
    host = authority.substr(0, colon);
    if (colon + 1 < authority.size()) port = authority.substr(colon + 1);
  }
  if (host.empty()) return std::nullopt;
  return scheme + "://" + Lower(host) + ":" + port;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The local path of a file address ("file:///path" or "file://localhost/path").
std::optional<fs::path> FilePath(const std::string& url) {
  if (Lower(url.substr(0, 7)) != "file://") return std::nullopt;
  std::string rest = url.substr(7);
  if (Lower(rest.substr(0, 9)) == "localhost") rest = rest.substr(9);
  if (rest.empty() || rest[0] != '/') return std::nullopt;
  rest = rest.substr(0, rest.find_first_of("?#"));
  std::string decoded;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 && HexValue(rest[i + 2]) >= 0) {
      decoded += static_cast<char>(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
      i += 2;
    } else {
      decoded += rest[i];
    }
  }
  if (decoded.find('\0') != std::string::npos) return std::nullopt;
  return NormalizePath(fs::path(decoded));
}

bool IsBelow(const fs::path& path, const fs::path& folder) {
  if (folder.empty()) return false;
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (p == path.end() || *p != *f) return false;
  }
  return p != path.end();
}

}  // namespace

bool IsTrustedPage(const std::string& url) {
  if (std::optional<fs::path> path = FilePath(url)) {
    const fs::path program_folder = NormalizePath(fs::path(AppPaths::GetInstance()->programFolder));
    if (IsBelow(*path, program_folder)) return true;
    std::optional<fs::path> start = FilePath(GlobalSwitchValue("url"));
    return start && *start == *path;
  }
  std::optional<std::string> origin = WebOrigin(url);
  if (!origin) return false;
  for (const std::string& trusted : {GlobalSwitchValue("url"), ServerAddress()}) {
    if (WebOrigin(trusted) == origin) return true;
  }
  return false;
}

bool IsTrustedContext(CefRefPtr<CefV8Context> context) {
  if (!context || !context->IsValid()) return false;
  CefRefPtr<CefFrame> frame = context->GetFrame();
  return frame && IsTrustedPage(frame->GetURL().ToString());
}
