// The loopback test server: one thread accepts, one thread serves each
// connection, and every request is parsed whole before it is answered.
#include "tests/support/http_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <boost/algorithm/string/split.hpp>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace brelt_test {
namespace {

// The size test comes first so std::equal never reads past the end of b; the casts to unsigned
// char keep std::tolower defined for bytes above 0x7f.
bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Every piece between separators, empty ones included.
std::vector<std::string> SplitAt(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  // boost::split keeps empty pieces by default, so "a;;b" gives "a", "", "b", and a text without
  // the separator gives one piece, the text itself.
  boost::split(pieces, text, [separator](char c) { return c == separator; });
  return pieces;
}

// Leading space and tab are cut; at the end, line breaks are cut as well, so "  a\r\n" gives "a".
std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Only a pair of quotes at both ends is removed; escapes inside are left as they are.
std::string Unquote(const std::string& text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

// Each %XX with two hex digits becomes its byte, so "%2e%2e" becomes ".."; a '%' without two hex
// digits after it is kept as is, and '+' is not turned into a space.
std::string PercentDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The first match wins; an absent header and an empty one both give "", which HasHeader tells
// apart.
std::string FindHeader(const HttpHeaders& headers, const std::string& name) {
  for (const auto& [key, value] : headers) {
    if (EqualNoCase(key, name)) return value;
  }
  return std::string();
}

// "form-data; name="a"; filename="b"" -> the parameters by lower-case name.
std::map<std::string, std::string> HeaderParameters(const std::string& value) {
  std::map<std::string, std::string> parameters;
  const std::vector<std::string> items = SplitAt(value, ';');
  for (auto item = std::next(items.begin()); item != items.end(); ++item) {  // after the value
    // Items without '=' are dropped, and a repeated key keeps its last value.
    size_t equals = item->find('=');
    if (equals != std::string::npos) {
      std::string key = Trim(item->substr(0, equals));
      // Lower-cased so lookups such as ["boundary"] and ["filename"] match whatever case the
      // sender used.
      std::transform(key.begin(), key.end(), key.begin(), ::tolower);
      parameters[key] = Unquote(Trim(item->substr(equals + 1)));
    }
  }
  return parameters;
}

// Lines are split at CRLF; a line without a colon is dropped, the name is kept as sent and only
// the value is trimmed.
HttpHeaders ParseHeaderLines(const std::string& block) {
  HttpHeaders headers;
  size_t start = 0;
  while (start < block.size()) {
    size_t end = block.find("\r\n", start);
    if (end == std::string::npos) end = block.size();
    std::string line = block.substr(start, end - start);
    size_t colon = line.find(':');
    if (colon != std::string::npos) headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
    // Skips the CRLF; after the last line, start passes block.size() and the loop ends.
    start = end + 2;
  }
  return headers;
}

std::vector<HttpPart> ParseMultipart(const std::string& content_type, const std::string& body) {
  std::vector<HttpPart> parts;
  // The parameter names are lower-cased, so "Boundary=" counts as well.
  std::string boundary = HeaderParameters(content_type)["boundary"];
  if (boundary.empty() && body.compare(0, 2, "--") == 0) {
    boundary = body.substr(2, body.find("\r\n") - 2);  // no boundary announced: take the first
  }
  if (boundary.empty()) return parts;
  const std::string delimiter = "--" + boundary;
  size_t position = body.find(delimiter);
  if (position == std::string::npos) return parts;
  position += delimiter.size();
  // With boundary XYZ and body "--XYZ\r\nContent-Disposition: form-data;
  // name=\"a\"\r\n\r\nhi\r\n--XYZ--\r\n", position starts at 5 on "\r\n", the content is the bytes
  // between the blank line and "\r\n--XYZ", so "hi", and position then lands on the closing "--",
  // which ends the loop.
  while (body.compare(position, 2, "--") != 0 && position < body.size()) {
    position += 2;  // the line break after the delimiter
    size_t headers_end = body.find("\r\n\r\n", position);
    // A part without its blank line, or without a following delimiter, ends parsing; the parts
    // found so far are kept.
    if (headers_end == std::string::npos) break;
    // The CRLF before the next delimiter belongs to the delimiter, not to the content, so binary
    // content keeps its exact bytes.
    size_t next = body.find("\r\n" + delimiter, headers_end + 4);
    if (next == std::string::npos) break;
    HttpPart part;
    part.headers = ParseHeaderLines(body.substr(position, headers_end - position));
    std::map<std::string, std::string> disposition =
        HeaderParameters(FindHeader(part.headers, "Content-Disposition"));
    part.name = disposition["name"];
    // has_filename is taken before the [] lookup below, which inserts an empty filename for every
    // part.
    part.has_filename = disposition.count("filename") > 0;
    part.filename = disposition["filename"];
    part.content_type = FindHeader(part.headers, "Content-Type");
    part.content = body.substr(headers_end + 4, next - headers_end - 4);
    parts.push_back(std::move(part));
    position = next + 2 + delimiter.size();
  }
  return parts;
}

// Reads from a socket on demand.
class Reader {
 public:
  // Bytes read past a marker stay in buffer_, so body bytes that arrived together with the head
  // are not lost; one Reader must therefore serve the whole request.
  explicit Reader(int fd) : fd_(fd) {}
  // The marker is consumed but not put into *out.
  bool ReadUntil(const std::string& marker, std::string* out) {
    for (;;) {
      size_t at = buffer_.find(marker);
      if (at != std::string::npos) {
        *out = buffer_.substr(0, at);
        buffer_.erase(0, at + marker.size());
        return true;
      }
      if (!Fill()) return false;
    }
  }
  // Appends rather than replaces, so successive chunks build up one body.
  bool ReadBytes(size_t count, std::string* out) {
    while (buffer_.size() < count) {
      if (!Fill()) return false;
    }
    *out += buffer_.substr(0, count);
    buffer_.erase(0, count);
    return true;
  }

 private:
  bool Fill() {
    char chunk[16384];
    ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
    // 0 means the peer closed and a negative value an error; both end the read.
    if (got <= 0) return false;
    buffer_.append(chunk, static_cast<size_t>(got));
    return true;
  }
  int fd_;
  std::string buffer_;
};

bool SendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE;
    // the loop resends whatever a partial send left.
    ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

bool SendAll(int fd, const std::string& text) { return SendAll(fd, text.data(), text.size()); }

// Sends `count` copies of `fill` without holding them all.
void SendFill(int fd, char fill, size_t count) {
  // One 64 KiB block is sent again and again, so even kEndless needs no larger buffer and runs
  // until a send fails.
  const std::string block(64 * 1024, fill);
  for (size_t sent = 0; sent < count;) {
    const size_t piece = std::min(block.size(), count - sent);
    if (!SendAll(fd, block.data(), piece)) return;  // the peer or the server gave up
    sent += piece;
  }
}

// Sends trailer lines of 1024 bytes each until about `count` bytes are out.
void SendTrailers(int fd, size_t count) {
  // "X-Trailer: " is 11 bytes and the CRLF 2, so each line is exactly 1024 bytes.
  const std::string line = "X-Trailer: " + std::string(1024 - 13, 't') + "\r\n";
  // The total rounds up to whole lines: a count of 1 sends one line, 1025 sends two.
  for (size_t sent = 0; sent < count; sent += line.size()) {
    if (!SendAll(fd, line)) return;  // the peer or the server gave up
  }
}

bool ReadRequest(int fd, HttpRequest* request) {
  Reader reader(fd);
  std::string head;
  // Each failure, such as a connection closed before the head ends or a request line with fewer
  // than two spaces, returns false, and Serve then answers nothing.
  if (!reader.ReadUntil("\r\n\r\n", &head)) return false;
  size_t line_end = head.find("\r\n");
  std::string request_line = head.substr(0, line_end);
  size_t first_space = request_line.find(' ');
  // Splitting at the first and the last space keeps spaces inside the target: "GET /a b HTTP/1.1"
  // gives target "/a b".
  size_t second_space = request_line.rfind(' ');
  if (first_space == std::string::npos || second_space == first_space) return false;
  request->method = request_line.substr(0, first_space);
  request->target = request_line.substr(first_space + 1, second_space - first_space - 1);
  size_t question = request->target.find('?');
  // Only the path is decoded; the query stays raw so QueryValue can split at '&' and '=' before
  // decoding.
  request->path = PercentDecode(request->target.substr(0, question));
  if (question != std::string::npos) request->query = request->target.substr(question + 1);
  request->headers =
      ParseHeaderLines(line_end == std::string::npos ? std::string() : head.substr(line_end + 2));

  // Sent before the body is read, since a client that asked for it may hold the body back until it
  // arrives.
  if (EqualNoCase(request->Header("Expect"), "100-continue")) {
    SendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n");
  }
  if (EqualNoCase(request->Header("Transfer-Encoding"), "chunked")) {
    for (;;) {
      std::string size_line;
      if (!reader.ReadUntil("\r\n", &size_line)) return false;
      // Chunk sizes are hex, so "1a" means 26 bytes.
      size_t size = std::stoul(size_line, nullptr, 16);
      std::string ignored;
      // After the size-0 chunk, one more line is read and the request is complete.
      if (size == 0) return reader.ReadUntil("\r\n", &ignored);
      if (!reader.ReadBytes(size, &request->body) || !reader.ReadUntil("\r\n", &ignored)) return false;
    }
  }
  std::string length = request->Header("Content-Length");
  // Without Content-Length, and when not chunked, the body stays empty.
  if (!length.empty() && !reader.ReadBytes(std::stoul(length), &request->body)) return false;
  std::string content_type = request->Header("Content-Type");
  // The prefix test is case-sensitive.
  if (content_type.compare(0, 19, "multipart/form-data") == 0) {
    request->parts = ParseMultipart(content_type, request->body);
  }
  return true;
}

// An unknown status still goes out with its own number; only the reason phrase is generic.
const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// The brelt_* query parameters steer the answer of any request.
void ApplyQueryOverrides(const HttpRequest& request, HttpResponse* response) {
  // Runs after the handler, so these override routes, files and the fallback alike; brelt_location
  // comes last, so its 302 wins over brelt_status.
  if (std::string v = request.QueryValue("brelt_status"); !v.empty()) response->status = std::stoi(v);
  if (std::string v = request.QueryValue("brelt_delay_ms"); !v.empty()) {
    response->delay = std::chrono::milliseconds(std::stol(v));
  }
  if (std::string v = request.QueryValue("brelt_chunk_ms"); !v.empty()) {
    response->chunk_delay = std::chrono::milliseconds(std::stol(v));
  }
  if (std::string v = request.QueryValue("brelt_drop_after"); !v.empty()) {
    response->drop_after = std::stoul(v);
  }
  if (std::string v = request.QueryValue("brelt_stall_after"); !v.empty()) {
    response->stall_after = std::stoul(v);
  }
  if (request.QueryValue("brelt_endless") == "1") response->fill_bytes = HttpResponse::kEndless;
  // For example, brelt_cookie=sid:7 adds "Set-Cookie: sid=7; Path=/"; every ':' is replaced, those
  // in the value included.
  if (std::string v = request.QueryValue("brelt_cookie"); !v.empty()) {
    std::replace(v.begin(), v.end(), ':', '=');  // "name:value", as "=" would end the query value
    response->headers.emplace_back("Set-Cookie", v + "; Path=/");
  }
  if (std::string v = request.QueryValue("brelt_location"); !v.empty()) {
    response->status = 302;
    response->headers.emplace_back("Location", v);
  }
}

}  // namespace

std::string HttpRequest::Header(const std::string& name) const { return FindHeader(headers, name); }

// Unlike Header, this tells a header sent with an empty value from one not sent at all.
bool HttpRequest::HasHeader(const std::string& name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& header) { return EqualNoCase(header.first, name); });
}

// The name is decoded before it is compared, and a key given without '=' yields "", just like an
// absent one.
std::string HttpRequest::QueryValue(const std::string& key) const {
  for (const std::string& item : SplitAt(query, '&')) {
    size_t equals = item.find('=');
    // With no '=', substr takes the whole item as the name.
    if (PercentDecode(item.substr(0, equals)) == key) {
      return equals == std::string::npos ? std::string() : PercentDecode(item.substr(equals + 1));
    }
  }
  return std::string();
}

// "a=1; b=2" gives ("a","1"), ("b","2"); each item is split at its first '=', so "t=x=y" gives
// ("t","x=y").
std::vector<std::pair<std::string, std::string>> HttpRequest::Cookies() const {
  std::vector<std::pair<std::string, std::string>> cookies;
  for (const std::string& piece : SplitAt(Header("Cookie"), ';')) {
    const std::string item = Trim(piece);
    if (item.empty()) continue;
    size_t equals = item.find('=');
    cookies.emplace_back(item.substr(0, equals),
                         equals == std::string::npos ? std::string() : item.substr(equals + 1));
  }
  return cookies;
}

// Returns the first part with that name; the pointer stays valid only while this request's parts
// are unchanged.
const HttpPart* HttpRequest::Part(const std::string& name) const {
  for (const HttpPart& part : parts) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

HttpResponse HttpResponse::Text(int status, const std::string& body) {
  HttpResponse response;
  response.status = status;
  response.body = body;
  response.headers.emplace_back("Content-Type", "text/plain");
  return response;
}

HttpResponse HttpResponse::Html(const std::string& body) {
  HttpResponse response = Text(200, body);
  // Replaces the whole header list from Text, leaving just this Content-Type.
  response.headers = {{"Content-Type", "text/html; charset=utf-8"}};
  return response;
}

HttpTestServer::HttpTestServer(const std::string& folder) : folder_(folder) {
  // SOCK_CLOEXEC keeps the socket out of child processes.
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error("cannot open a socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;  // the system picks a free port
  // getsockname reads back the port the system chose for port 0.
  socklen_t length = sizeof address;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 64) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(listener_);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  // The thread starts last, once listener_ and port_ are set.
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

HttpTestServer::~HttpTestServer() { Stop(); }

std::string HttpTestServer::Url(const std::string& path_and_query) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path_and_query;
}

void HttpTestServer::Route(const std::string& method, const std::string& path, HttpHandler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Keyed by method and path, so "*" is simply another method here; Answer looks it up after the
  // exact method.
  routes_[{method, path}] = std::move(handler);
}

void HttpTestServer::Fallback(HttpHandler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  fallback_ = std::move(handler);
}

void HttpTestServer::OnRequest(std::function<void(const HttpRequest&)> observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  observer_ = std::move(observer);
}

std::vector<HttpRequest> HttpTestServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

bool HttpTestServer::WaitForRequests(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate is checked on every wakeup, so the notify from Stop does not make this return
  // true early.
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void HttpTestServer::Stop() {
  std::list<std::thread> connections;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A second call, such as the destructor's after an explicit Stop, returns here.
    if (stopping_) return;
    stopping_ = true;
    // shutdown makes the blocked accept4 return and makes the clients' recv and send fail, so
    // every thread comes to an end.
    shutdown(listener_, SHUT_RDWR);
    for (int client : open_clients_) shutdown(client, SHUT_RDWR);
  }
  // Wakes the delays and stalls waiting in SleepUnlessStopped and WaitUntilStopped.
  changed_.notify_all();
  acceptor_.join();
  // Closed only after the acceptor has joined, so accept4 never runs on a closed descriptor.
  close(listener_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Taken after the acceptor is gone, so no thread is added later; joined without the lock
    // because each Serve thread locks mutex_ before it ends.
    connections.swap(connections_);
  }
  for (std::thread& connection : connections) connection.join();
}

void HttpTestServer::AcceptLoop() {
  for (;;) {
    // accept4 blocks outside the lock, so other threads can use mutex_ meanwhile.
    int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) {
      // A client accepted just as Stop began is closed here without being served.
      if (client >= 0) close(client);
      return;
    }
    if (client < 0) continue;
    // Reaps ended threads so connections_ does not grow with every request.
    JoinFinishedConnections();
    open_clients_.push_back(client);
    connections_.emplace_back([this, client] { Serve(client); });
  }
}

void HttpTestServer::Serve(int client) {
  HttpRequest request;
  if (ReadRequest(client, &request)) {
    std::function<void(const HttpRequest&)> observer;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Recorded before the answer, so WaitForRequests can return while a delayed or held answer
      // is still under way.
      requests_.push_back(request);
      observer = observer_;
    }
    changed_.notify_all();
    // The observer and the handler run without the lock, since calling Requests or Route from them
    // would otherwise block on the same mutex.
    if (observer) observer(request);
    HttpResponse response = Answer(request);
    ApplyQueryOverrides(request, &response);
    Send(client, request, std::move(response));
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // Removed before close, so Stop never shuts down a descriptor number the system may already have
  // reused.
  open_clients_.erase(std::find(open_clients_.begin(), open_clients_.end(), client));
  close(client);
  // Lets the next accept join this thread, which does nothing more once the lock is released.
  finished_.push_back(std::this_thread::get_id());
}

void HttpTestServer::JoinFinishedConnections() {
  for (std::thread::id id : finished_) {
    auto connection = std::find_if(connections_.begin(), connections_.end(),
                                   [id](const std::thread& thread) { return thread.get_id() == id; });
    if (connection == connections_.end()) continue;
    connection->join();  // it has nothing left to do but return
    connections_.erase(connection);
  }
  finished_.clear();
}

HttpResponse HttpTestServer::Answer(const HttpRequest& request) {
  HttpHandler route_handler, fallback;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto route = routes_.find({request.method, request.path});
    // A route for the exact method wins over a "*" route for the same path.
    if (route == routes_.end()) route = routes_.find({"*", request.path});
    if (route != routes_.end()) route_handler = route->second;
    fallback = fallback_;
  }
  if (route_handler) return route_handler(request);
  // With a folder, a GET or HEAD never reaches the fallback, because ServeFile answers 404 itself.
  const bool for_folder = !folder_.empty() && (request.method == "GET" || request.method == "HEAD");
  if (for_folder) return ServeFile(request);
  if (fallback) return fallback(request);
  return HttpResponse::Text(404, "no route for " + request.method + " " + request.path);
}

HttpResponse HttpTestServer::ServeFile(const HttpRequest& request) const {
  const std::vector<std::string> steps = SplitAt(request.path, '/');
  // Checked on the decoded path, so "/%2e%2e/x" is refused as well as "/../x".
  if (std::find(steps.begin(), steps.end(), "..") != steps.end()) {
    return HttpResponse::Text(403, "forbidden");
  }
  // The path keeps its leading '/', giving folder + "//list/version.list", which the file system
  // reads as a single separator.
  std::ifstream in(folder_ + "/" + request.path, std::ios::binary);
  std::string body;
  if (in) body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in || in.bad()) return HttpResponse::Text(404, "not found: " + request.path);
  HttpResponse response;
  response.body = std::move(body);
  // Every file is served with this one type, whatever its name.
  response.headers.emplace_back("Content-Type", "application/octet-stream");
  return response;
}

bool HttpTestServer::SleepUnlessStopped(std::chrono::milliseconds duration) {
  std::unique_lock<std::mutex> lock(mutex_);
  // True when the whole duration passed, false as soon as Stop has begun.
  return !changed_.wait_for(lock, duration, [&] { return stopping_; });
}

void HttpTestServer::WaitUntilStopped() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Keeps the connection open with nothing sent until Stop; Serve then closes it.
  changed_.wait(lock, [&] { return stopping_; });
}

void HttpTestServer::Send(int client, const HttpRequest& request, HttpResponse response) {
  // A stop during the delay ends the answer with nothing sent.
  if (response.delay.count() > 0 && !SleepUnlessStopped(response.delay)) return;
  std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + Reason(response.status) + "\r\n";
  // Chunked replies and fill replies announce no length; only a plain body gets Content-Length,
  // which brelt_drop_after and brelt_stall_after leave at the full body size.
  if (response.trailer_bytes > 0) {
    head += "Transfer-Encoding: chunked\r\nTrailer: X-Trailer\r\n";
  } else if (response.fill_bytes == 0) {
    head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  }
  head += "Connection: close\r\n";
  for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
  head += "\r\n";
  // A HEAD request gets the head, full Content-Length included, and no body.
  if (!SendAll(client, head) || request.method == "HEAD") return;
  if (response.trailer_bytes > 0) {
    std::ostringstream chunk;
    // One chunk holds the whole body, then "0\r\n" ends the chunks, then the trailers follow, then
    // the final empty line.
    if (!response.body.empty()) chunk << std::hex << response.body.size() << "\r\n" << response.body << "\r\n";
    chunk << "0\r\n";
    if (!SendAll(client, chunk.str())) return;
    SendTrailers(client, response.trailer_bytes);
    SendAll(client, "\r\n");
    return;
  }
  // For example, a 12-byte body with drop_after 3 gives to_send 3: Content-Length 12 is announced,
  // 3 bytes go out, no fill follows, and Serve closes the connection with the client short of
  // bytes.
  const size_t to_send = std::min({response.drop_after, response.stall_after, response.body.size()});
  // Without chunk_delay the whole part goes in one SendAll.
  const size_t piece = response.chunk_delay.count() > 0 ? 1024 : to_send;
  for (size_t sent = 0; sent < to_send; sent += piece) {
    // There is no sleep before the first piece.
    if (sent > 0 && !SleepUnlessStopped(response.chunk_delay)) return;
    if (!SendAll(client, response.body.data() + sent, std::min(piece, to_send - sent))) return;
  }
  // Whenever stall_after is below the body size, the connection then waits for Stop, even when
  // drop_after was the smaller limit.
  if (response.stall_after < response.body.size()) return WaitUntilStopped();
  // Fill only follows a complete body, so a dropped answer ends at its drop.
  if (to_send == response.body.size()) SendFill(client, response.fill, response.fill_bytes);
}

}  // namespace brelt_test
