// The trust rule for pages, by origin: scheme, host and port for http and
// https; for file addresses, the normalised path below the program folder.
#include "shell/renderer/trusted_pages.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>

#include "engine/common/command_line.h"
#include "engine/common/frame.h"
#include "engine/renderer/v8_context.h"
#include "services/app_paths.h"
#include "services/global_switches.h"
#include "shell/common/local_page_address.h"
#include "shell/common/lower_case.h"

namespace fs = std::filesystem;

namespace {

// "scheme://host:port" with the default port written out, for http and https
// addresses; nothing for any other address.
std::optional<std::string> WebOrigin(const std::string& url) {
  const size_t scheme_end = url.find("://");
  if (scheme_end == std::string::npos) return std::nullopt;
  const std::string scheme = LowerCase(url.substr(0, scheme_end));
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
  return scheme + "://" + LowerCase(host) + ":" + port;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path of a file address ("file:///path" or "file://localhost/path"),
// decoded; nothing for any other address or a path holding a NUL.
std::optional<fs::path> DecodedFilePath(const std::string& url) {
  if (LowerCase(url.substr(0, 7)) != "file://") return std::nullopt;
  std::string rest = url.substr(7);
  if (LowerCase(rest.substr(0, 9)) == "localhost") rest = rest.substr(9);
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
  return fs::path(decoded);
}

// The local path of a file address with its links followed.
std::optional<fs::path> FilePath(const std::string& url) {
  std::optional<fs::path> path = DecodedFilePath(url);
  if (!path) return std::nullopt;
  return NormalizePath(*path);
}

// The file address's path as the address names it: "." and ".." taken away as
// in an address, links not followed.
std::optional<fs::path> NamedFilePath(const std::string& url) {
  std::optional<fs::path> path = DecodedFilePath(url);
  if (!path) return std::nullopt;
  fs::path named;
  for (const fs::path& element : *path) {
    if (element == "..") {
      if (named.has_relative_path()) named = named.parent_path();
    } else if (element != "." && !element.empty()) {  // a trailing "/" gives an empty element
      named /= element;
    }
  }
  return named;
}

bool IsBelow(const fs::path& path, const fs::path& folder) {
  if (folder.empty()) return false;
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (p == path.end() || *p != *f) return false;
  }
  return p != path.end();
}

// The address of the local start page that the switch "localurl" names, as
// the window opens it; empty without the switch.
std::string LocalStartAddress() {
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
  if (!command_line || !command_line->HasSwitch("localurl")) return std::string();
  return LocalPageAddress(AppPaths::GetInstance()->programFolder.string(),
                          command_line->GetSwitchValue("localurl").ToString());
}

bool IsLocalStartPage(const std::string& url) {
  std::optional<fs::path> start = NamedFilePath(LocalStartAddress());
  return start && NamedFilePath(url) == start;
}

// Frames whose address says nothing of their origin: they have their parent's.
// A frame's first document, before its own address has loaded, and the
// document that a javascript: address writes have no address at all.
bool InheritsItsOrigin(const std::string& url) {
  const std::string address = LowerCase(url.substr(0, url.find_first_of("?#")));
  return address.empty() || address == "about:blank" || address == "about:srcdoc";
}

// The address of the nearest window above the context's frame that is not an
// about: frame. It is read inside the context, so it is known only when the
// frame has that window's origin; empty otherwise. The page of a window above
// may have replaced that window's `parent`, so only the getter of this new
// window, which no script has touched yet, is asked; `window` and `location`
// cannot be replaced.
std::string AddressOfOriginWindow(CefRefPtr<CefV8Context> context) {
  static const char kScript[] =
      "(function () { try {"
      " var parentOf = Object.getOwnPropertyDescriptor(window, 'parent').get, w = window;"
      " while (w.location.protocol === 'about:') { var p = parentOf.call(w); if (p === w) break; w = p; }"
      " return w.location.href; } catch (e) { return ''; } })()";
  CefRefPtr<CefV8Value> address;
  CefRefPtr<CefV8Exception> exception;
  if (!context->Eval(kScript, address, exception) || !address->IsString()) return std::string();
  return address->GetStringValue().ToString();
}

// A sandboxed document (the frame's sandbox attribute or the page's own
// Content-Security-Policy, without allow-same-origin) has an opaque origin,
// whatever its address says: it belongs to no origin, so to no trusted one.
// Read before any script of the document has run.
bool HasOpaqueOrigin(CefRefPtr<CefV8Context> context) {
  CefRefPtr<CefV8Value> opaque;
  CefRefPtr<CefV8Exception> exception;
  return context->Eval("globalThis.origin === 'null'", opaque, exception) && opaque->IsBool() &&
         opaque->GetBoolValue();
}

bool WorkOutTrust(CefRefPtr<CefV8Context> context) {
  CefRefPtr<CefFrame> frame = context->GetFrame();
  if (!frame || HasOpaqueOrigin(context)) return false;
  const std::string url = frame->GetURL().ToString();
  if (!frame->IsMain() && InheritsItsOrigin(url)) {
    const std::string origin_address = AddressOfOriginWindow(context);
    return !InheritsItsOrigin(origin_address) && IsTrustedPage(origin_address);
  }
  return IsTrustedPage(url);
}

// The trust of each live context, worked out once: the paths of a local page
// are looked up on the disk, which is too slow for every message. The entry
// holds its context, so that no other context can take its place.
std::map<CefV8Context*, std::pair<CefRefPtr<CefV8Context>, bool>>& TrustOfContexts() {
  static std::map<CefV8Context*, std::pair<CefRefPtr<CefV8Context>, bool>> trust;
  return trust;
}

}  // namespace

bool IsTrustedPage(const std::string& url) {
  if (std::optional<fs::path> path = FilePath(url)) {
    if (IsLocalStartPage(url)) return true;
    const fs::path program_folder = NormalizePath(AppPaths::GetInstance()->programFolder);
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
  auto [entry, added] = TrustOfContexts().try_emplace(context.get(), context, false);
  if (added) entry->second.second = WorkOutTrust(context);
  return entry->second.second;
}

void ForgetTrustOf(CefRefPtr<CefV8Context> context) {
  if (context) TrustOfContexts().erase(context.get());
}
