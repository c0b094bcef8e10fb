// A loopback HTTP/1.1 server for tests: it listens on a free port of
// 127.0.0.1, serves the files of a folder, answers registered routes, records
// every request (headers, cookies, multipart parts) and can answer with an
// error status, slowly, endlessly, by stalling, or by dropping the connection
// in the middle of the body. Each connection carries one request
// ("Connection: close").
//
// Any request may steer its own answer with these query parameters, which
// also work in the standalone program (tests/support/main.cpp):
//   brelt_status=N       answer with status N (the body stays as it would be)
//   brelt_delay_ms=N     wait N ms before the status line (a long wait is a
//                        server that stalls after accepting)
//   brelt_chunk_ms=N     send the body in 1024-byte pieces, N ms apart
//   brelt_drop_after=N   announce the whole body, send N bytes of it, then close
//   brelt_stall_after=N  announce the whole body, send N bytes of it, then send
//                        nothing more until the server stops
//   brelt_endless=1      after the body, send 'x' bytes until the peer or the
//                        server gives up (no Content-Length)
//   brelt_location=URL   answer 302 with this Location
//   brelt_cookie=N:V     set the cookie N=V for the whole server (Path=/)
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace brelt_test {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpPart {
  HttpHeaders headers;
  std::string name;      // from Content-Disposition
  std::string filename;  // from Content-Disposition; empty for a text part
  bool has_filename = false;
  std::string content_type;
  std::string content;
};

struct HttpRequest {
  std::string method;
  std::string target;  // as sent: path and query
  std::string path;    // decoded, without the query
  std::string query;   // as sent, without "?"
  HttpHeaders headers;  // in the order received, names as sent
  std::string body;     // de-chunked
  std::vector<HttpPart> parts;  // when the body is multipart/form-data

  // First header of that name, compared without case; empty when absent.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
  // The value of a query parameter; empty when absent.
  std::string QueryValue(const std::string& key) const;
  // The "Cookie" header as name-value pairs, in order.
  std::vector<std::pair<std::string, std::string>> Cookies() const;
  const HttpPart* Part(const std::string& name) const;
};

struct HttpResponse {
  int status = 200;
  HttpHeaders headers;
  std::string body;
  std::chrono::milliseconds delay{0};       // before the status line
  std::chrono::milliseconds chunk_delay{0};  // between 1024-byte pieces of the body
  size_t drop_after = static_cast<size_t>(-1);  // body bytes sent before closing
  size_t stall_after = static_cast<size_t>(-1);  // body bytes sent before stalling
  // Bytes of `fill` sent after the body, made as they go; with any, the reply
  // has no Content-Length and ends when the connection closes.
  size_t fill_bytes = 0;
  char fill = 'x';
  // With any, the body goes as one chunk (Transfer-Encoding: chunked, no other
  // body option applies) and is followed by trailer lines of about this many
  // bytes in all, made as they go.
  size_t trailer_bytes = 0;
  static constexpr size_t kEndless = static_cast<size_t>(-1);

  static HttpResponse Text(int status, const std::string& body);
  // A page: status 200, UTF-8 HTML.
  static HttpResponse Html(const std::string& body);
};

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

class HttpTestServer {
 public:
  // Requests are answered by the first of: a route for the method and path;
  // for GET and HEAD, the file below `folder` (404 when there is none, 403
  // for ".." steps) when `folder` is not empty; the fallback; a 404.
  explicit HttpTestServer(const std::string& folder = "");
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `pathAndQuery`.
  std::string Url(const std::string& path_and_query = "/") const;

  // Answers requests for `path` (exact, without query) with `method` ("*":
  // any method). A later route for the same method and path replaces it.
  void Route(const std::string& method, const std::string& path, HttpHandler handler);
  // Answers the requests that neither a route nor the folder takes.
  void Fallback(HttpHandler handler);
  // Called with each recorded request, on the connection's thread.
  void OnRequest(std::function<void(const HttpRequest&)> observer);

  std::vector<HttpRequest> Requests() const;
  // Waits until at least `count` requests are recorded; false after `timeout`.
  bool WaitForRequests(size_t count, std::chrono::milliseconds timeout) const;

  // Stops listening, breaks off open connections and joins every thread.
  void Stop();

 private:
  void AcceptLoop();
  void JoinFinishedConnections();  // with mutex_ held
  void Serve(int client);
  HttpResponse Answer(const HttpRequest& request);
  HttpResponse ServeFile(const HttpRequest& request) const;
  bool SleepUnlessStopped(std::chrono::milliseconds duration);
  void WaitUntilStopped();
  void Send(int client, const HttpRequest& request, HttpResponse response);

  std::string folder_;
  int listener_ = -1;
  int port_ = 0;
  bool stopping_ = false;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::pair<std::string, std::string>, HttpHandler> routes_;
  HttpHandler fallback_;
  std::function<void(const HttpRequest&)> observer_;
  std::vector<HttpRequest> requests_;
  std::vector<int> open_clients_;
  std::list<std::thread> connections_;
  std::vector<std::thread::id> finished_;  // connections whose thread is ending

  std::thread acceptor_;
};

}  // namespace brelt_test
