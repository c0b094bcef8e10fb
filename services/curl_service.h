// The system's HTTP transfers over libcurl: a download of one address into a
// file, and the multipart upload of one file with a text field. Both send the
// process's cookie text and run to their end on the calling thread.
#pragma once

#include <boost/filesystem/path.hpp>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/message_utils.h"

class CurlService : public bx::MessageUtils {
 public:
  // Collects a reply body for the page: Text() is the body without its
  // trailing NUL, TAB, LF and CR bytes (the first byte is always kept), up to
  // its first NUL byte and at most 1023 bytes.
  struct ReplyBuffer {
    std::string received;
    std::string Text() const;
  };

  // libcurl's global set-up, once per process; every transfer calls it first.
  static void EnsureGlobalInit();

  // Downloads `url` into `folder`/`fileName`, creating the folder with its
  // parents (a failure there throws boost::filesystem::filesystem_error).
  // True only for a complete body with an HTTP status below 400. The file
  // appears whole or not at all: a failed download leaves no file at the
  // target, and prints the libcurl code and ":download file failed!".
  bool Download(const std::wstring& folder, const std::wstring& fileName, const std::string& url);

  // Posts the parts "filePicName" (the file's bytes under `fileName`), "data"
  // and "_charset_" ("utf-8"). `result` receives the reply text (see
  // ReplyBuffer) or the reason nothing was sent. True when libcurl reports success.
  bool Upload(std::string& result, const boost::filesystem::path& filePath, const std::string& url,
              const std::string& data, const std::string& fileName);

  // One part of a posted form: a text part, or a file part when `fileName` is
  // set. The caller keeps `content` alive for the transfer; a file part's
  // bytes are sent from there, not copied.
  struct FormPart {
    std::string name;
    std::string_view content;
    std::optional<std::string> fileName;
  };
  // Time limits of a transfer in seconds; an absent one leaves libcurl's own.
  struct TransferLimits {
    std::optional<long> connectSeconds;
    std::optional<long> totalSeconds;
  };

  // Posts `parts`, in order, as a multipart form with the header lines and
  // the cookie text of Upload, to an http or https address only. `result` receives the reply text (see
  // ReplyBuffer), also when the transfer fails. True when libcurl reports success.
  bool PostForm(std::string& result, const std::string& url, const std::vector<FormPart>& parts,
                const TransferLimits& limits = {});

  // libcurl write functions: into a ReplyBuffer, and into a std::ostream.
  static size_t WriteCallback(char* chunk, size_t size, size_t count, void* replyBuffer);
  static size_t WriteFileCallback(char* chunk, size_t size, size_t count, void* stream);
};

// The length of `chunk` without its trailing NUL, TAB, LF and CR bytes; the
// first byte is never removed.
size_t TrimTrailingControls(const char* chunk, size_t length);
