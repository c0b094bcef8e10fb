// The system's HTTP transfers over libcurl: a download of one address into a
// file, and the multipart upload of one file with a text field. Both send the
// process's cookie text and run to their end on the calling thread.
#pragma once

#include <curl/curl.h>

#include <filesystem>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_io.h"
#include "services/message_utils.h"

// A transfer that moves no byte for this long fails; there is no limit on the
// whole transfer, so large files take what they take.
inline constexpr long kTransferStallSeconds = 60;
// Test seam: a whole number of seconds that replaces kTransferStallSeconds.
inline constexpr const char kTransferStallVariable[] = "BRELT_TRANSFER_STALL_SECONDS";
// libcurl keeps every header line of a transfer in memory and limits those of
// an answer's head, but not the trailer lines after a chunked body: a server
// sending them without end would take all memory. So a transfer fails once
// its header lines pass libcurl's own limit for one head.
inline constexpr size_t kMaxHeaderBytes = 300 * 1024;
// The name a download has beside its target until it is whole; each '%'
// stands for a random hexadecimal digit.
inline constexpr const char kPartialFilePattern[] = ".part-%%%%%%%%%%%%%%%%";

class CurlService : public bx::MessageUtils {
 public:
  // Collects a reply body for the page: Text() is the body without its
  // trailing NUL, TAB, LF and CR bytes (the first byte is always kept), up to
  // its first NUL byte and at most 1023 bytes. However long the body, only
  // those bytes are held.
  class ReplyBuffer {
   public:
    void Append(const char* chunk, size_t length);
    std::string Text() const;

   private:
    std::string head_;            // the body's first bytes, up to a NUL and the limit
    bool head_complete_ = false;  // a NUL or the limit was reached
    size_t received_ = 0;         // the body's length so far
    size_t text_end_ = 0;         // one past the body's last byte that is not trimmed
  };

  // libcurl's global set-up, once per process; every transfer calls it first.
  static void EnsureGlobalInit();

  // The bytes of the header lines that one transfer has received so far;
  // it must outlive the transfer.
  struct HeaderCount {
    size_t bytes = 0;
  };

  // What every transfer of the system keeps to: only http and https, also
  // where a redirect leads, a failure after kTransferStallSeconds of
  // connecting or of moving no byte, and a failure once the header lines
  // (those of interim answers and the trailer lines after the body included)
  // pass kMaxHeaderBytes in all, counted in `headers`. A caller may add its
  // own time limits afterwards. Anything but CURLE_OK means the rules could
  // not be set.
  static CURLcode ApplyTransferRules(CURL* handle, HeaderCount& headers);

  // Downloads `url` into `folder`/`file_name`, creating the folder with its
  // parents (a failure there throws std::filesystem::filesystem_error).
  // True only for a complete body with an HTTP status below 400. The file
  // appears whole or not at all: a failed download leaves the target as it
  // was, removes what arrived, and prints the libcurl code and
  // ":download file failed!". The file is locked from its creation on (see
  // platform::TargetFolder), so that a clean-up of what killed runs left in
  // its folder leaves it; `held`, when given, receives its descriptor after
  // a success, and the lock lasts while the caller keeps it open. A body
  // longer than `longest` bytes, when given, fails as soon as it passes it.
  bool Download(const std::filesystem::path& folder, const std::filesystem::path& file_name, const std::string& url,
                platform::UniqueFd* held = nullptr, std::optional<curl_off_t> longest = std::nullopt);
  // Removes the partial files that killed downloads left directly in
  // `folder`; those that a live download holds stay, and so does everything
  // else. A folder that is not there holds none; one that cannot be cleared
  // is reported on standard error, and the caller's download goes on.
  static void RemoveLeftPartialFiles(const std::filesystem::path& folder);

  // Posts the parts "filePicName" (the file's bytes under `file_name`), "data"
  // and "_charset_" ("utf-8"); a path that is not a readable file (a folder,
  // a FIFO) goes without "filePicName". `result` receives the reply text (see
  // ReplyBuffer) or the reason nothing was sent. True when libcurl reports success.
  bool Upload(std::string& result, const std::filesystem::path& file_path, const std::string& url,
              const std::string& data, const std::string& file_name);

  // One part of a posted form: a text part, or a file part when `file_name` is
  // set. The caller keeps `content` alive for the transfer; a file part's
  // bytes are sent from there, not copied.
  struct FormPart {
    std::string name;
    std::string_view content;
    std::optional<std::string> file_name;
  };
  // Time limits of a transfer in seconds; an absent one leaves the transfer rules in force.
  struct TransferLimits {
    std::optional<long> connect_seconds;
    std::optional<long> total_seconds;
  };

  // Posts `parts`, in order, as a multipart form with the header lines and
  // the cookie text of Upload, under the transfer rules and then `limits`.
  // `result` receives the reply text (see ReplyBuffer), also when the
  // transfer fails. True when libcurl reports success.
  bool PostForm(std::string& result, const std::string& url, const std::vector<FormPart>& parts,
                const TransferLimits& limits = {});

  // libcurl write functions: into a ReplyBuffer, and into the file of a descriptor (an int).
  static size_t WriteCallback(char* chunk, size_t size, size_t count, void* reply_buffer);
  static size_t WriteFileCallback(char* chunk, size_t size, size_t count, void* descriptor);

 private:
  // The post of Upload and PostForm once `form` is built: the header lines,
  // the cookie text, the transfer rules and `limits`; the reply text goes to
  // `result`. True when libcurl reports success.
  static bool PostAndKeepReply(CURL* handle, const std::string& url, curl_mime* form, const TransferLimits& limits,
                               std::string& result);
};

// The length of `chunk` without its trailing NUL, TAB, LF and CR bytes; the
// first byte is never removed.
size_t TrimTrailingControls(const char* chunk, size_t length);
