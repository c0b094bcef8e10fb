// HTTP transfers of the native functions and of the update download.
#include "services/curl_service.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/regular_file.h"
#include "platform/target_folder.h"
#include "services/cookie_string.h"
#include "services/path_encoding.h"

namespace fs = std::filesystem;

namespace {

const size_t kReplyLimit = 1023;

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MimeDeleter {
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Mime = std::unique_ptr<curl_mime, MimeDeleter>;
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

bool IsControl(char byte) { return byte == 0 || byte == '\t' || byte == '\n' || byte == '\r'; }

// A file beside the target that receives the body until it is known whole.
// Its name is short whatever the target's, so it always fits the name limit.
// It is created locked, like a side file of a replacement, so that another
// process's clean-up leaves it. An empty descriptor when it cannot be made:
// the transfer then fails with a write error, as for a write that fails.
platform::UniqueFd CreatePartialFile(const fs::path& folder, const std::string& name) {
  try {
    return platform::TargetFolder(folder).CreateSideFile(name);
  } catch (const fs::filesystem_error&) {
    return platform::UniqueFd();
  }
}

long TransferStallSeconds() {
  if (const char* text = std::getenv(kTransferStallVariable); text && *text) {
    char* end = nullptr;
    const long seconds = std::strtol(text, &end, 10);
    if (*end == '\0' && seconds > 0) return seconds;
  }
  return kTransferStallSeconds;
}

void RemoveQuietly(const fs::path& path) {
  std::error_code error;  // nothing there is fine
  fs::remove(path, error);
}

// libcurl reads an address up to its first NUL, so the request would go to
// another address than the one named: an address holding a NUL is malformed,
// as libcurl finds one holding any other control byte.
CURLcode SetAddress(CURL* handle, const std::string& url) {
  if (url.find('\0') != std::string::npos) return CURLE_URL_MALFORMAT;
  return curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
}

// A transfer that ended without error but with an HTTP error status fails too.
CURLcode WithHttpStatus(CURL* handle, CURLcode code) {
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  return code == CURLE_OK && status >= 400 ? CURLE_HTTP_RETURNED_ERROR : code;
}

Slist UploadHeaders() {
  curl_slist* list = nullptr;
  for (const char* line : {"Expect: 100-continue", "Content-type: multipart/form-data",
                           "charset: UTF-8"}) {
    curl_slist* grown = curl_slist_append(list, line);
    if (!grown) {
      curl_slist_free_all(list);
      throw std::bad_alloc();
    }
    list = grown;
  }
  return Slist(list);
}

curl_mimepart* AddPart(curl_mime* mime, const char* name, const char* bytes, size_t size) {
  curl_mimepart* part = curl_mime_addpart(mime);
  curl_mime_name(part, name);
  curl_mime_data(part, bytes, size);
  return part;
}

void AddTextPart(curl_mime* mime, const char* name, const std::string& content) {
  AddPart(mime, name, content.data(), content.size());
}

// Hands a file part's bytes to libcurl from the caller's memory, so that a
// large archive is not copied once more for the transfer.
struct PartReader {
  std::string_view bytes;
  size_t position = 0;

  static size_t Read(char* buffer, size_t size, size_t count, void* reader) {
    auto* self = static_cast<PartReader*>(reader);
    const size_t length = std::min(size * count, self->bytes.size() - self->position);
    std::copy_n(self->bytes.data() + self->position, length, buffer);
    self->position += length;
    return length;
  }
  static int Seek(void* reader, curl_off_t offset, int origin) {
    auto* self = static_cast<PartReader*>(reader);
    if (origin != SEEK_SET || offset < 0 || static_cast<size_t>(offset) > self->bytes.size())
      return CURL_SEEKFUNC_CANTSEEK;
    self->position = static_cast<size_t>(offset);
    return CURL_SEEKFUNC_OK;
  }
};

size_t CountHeaderLine(char*, size_t size, size_t count, void* header_count) {
  auto* received = static_cast<CurlService::HeaderCount*>(header_count);
  received->bytes += size * count;
  return received->bytes > kMaxHeaderBytes ? 0 : count;  // 0 ends the transfer with a write error
}

int EndPastLongest(void* longest, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
  return received > *static_cast<const curl_off_t*>(longest) ? 1 : 0;  // 1 breaks the transfer off
}

// Ends the transfer once its body passes `*longest` bytes, whatever length it
// announced; `longest` must outlive the transfer.
CURLcode LimitBody(CURL* handle, const curl_off_t* longest) {
  CURLcode code = curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &EndPastLongest);
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_XFERINFODATA, longest);
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  return code;
}

}  // namespace

void CurlService::ReplyBuffer::Append(const char* chunk, size_t length) {
  if (length == 0) return;
  const size_t kept = TrimTrailingControls(chunk, length);
  if (kept > 1 || !IsControl(chunk[0])) text_end_ = received_ + kept;
  received_ += length;
  if (head_complete_) return;
  const void* nul = std::memchr(chunk, '\0', length);
  const size_t before_nul = nul ? static_cast<size_t>(static_cast<const char*>(nul) - chunk) : length;
  head_.append(chunk, std::min(before_nul, kReplyLimit - head_.size()));
  head_complete_ = nul || head_.size() == kReplyLimit;
}

std::string CurlService::ReplyBuffer::Text() const {
  if (received_ == 0) return std::string();
  return head_.substr(0, std::max<size_t>(text_end_, 1));  // the first byte is never trimmed
}

void CurlService::EnsureGlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

CURLcode CurlService::ApplyTransferRules(CURL* handle, HeaderCount& headers) {
  CURLcode code = curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &CountHeaderLine);
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_HEADERDATA, &headers);
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Less than a byte a second for the stall time is no progress.
  const long stall = TransferStallSeconds();
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, stall);
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, stall);
  return code;
}

bool CurlService::Download(const fs::path& folder, const fs::path& file_name, const std::string& url,
                           platform::UniqueFd* held, std::optional<curl_off_t> longest) {
  EnsureGlobalInit();
  Easy handle(curl_easy_init());
  if (!handle) return false;
  const fs::path target = bx::JoinBelow(folder, file_name);
  if (!fs::exists(folder)) fs::create_directories(folder);

  const std::string cookies = CookieStringCopy();
  CURLcode code = SetAddress(handle.get(), url);
  if (!cookies.empty()) curl_easy_setopt(handle.get(), CURLOPT_COOKIE, cookies.c_str());
  curl_easy_setopt(handle.get(), CURLOPT_DNS_CACHE_TIMEOUT, 0L);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, &CurlService::WriteFileCallback);
  // An error status ends the transfer before its error page is stored.
  curl_easy_setopt(handle.get(), CURLOPT_FAILONERROR, 1L);

  const std::string partial_name = bx::UniquePath(kPartialFilePattern).string();
  const fs::path partial_folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const fs::path partial = partial_folder / partial_name;
  platform::UniqueFd out = CreatePartialFile(partial_folder, partial_name);
  // Keeps the file's lock past its closing, which shows a late write error, until it has its name.
  platform::UniqueFd lock = out.Duplicate();
  int descriptor = out.get();
  curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &descriptor);
  HeaderCount header_count;
  if (code == CURLE_OK) code = out && lock ? ApplyTransferRules(handle.get(), header_count) : CURLE_WRITE_ERROR;
  if (code == CURLE_OK && longest) code = LimitBody(handle.get(), &*longest);
  if (code == CURLE_OK) code = WithHttpStatus(handle.get(), curl_easy_perform(handle.get()));
  if (code == CURLE_OK && !out.Close()) code = CURLE_WRITE_ERROR;
  if (code == CURLE_OK) {
    std::error_code error;
    fs::rename(partial, target, error);
    if (!error) {
      if (held) *held = std::move(lock);
      return true;
    }
    code = CURLE_WRITE_ERROR;
  }
  RemoveQuietly(partial);
  std::cout << static_cast<int>(code) << ":download file failed!" << std::endl;
  return false;
}

void CurlService::RemoveLeftPartialFiles(const fs::path& folder) {
  try {
    if (!fs::is_directory(folder)) return;
    platform::TargetFolder(folder).RemoveLeftovers(
        [](const std::string& name) { return bx::FitsUniquePattern(name, kPartialFilePattern); });
  } catch (const std::exception& error) {
    std::cerr << "cannot clear the partial files in " << folder << ": " << error.what() << std::endl;
  }
}

bool CurlService::Upload(std::string& result, const fs::path& file_path, const std::string& url,
                         const std::string& data, const std::string& file_name) {
  EnsureGlobalInit();
  std::error_code error;
  if (!fs::exists(file_path, error)) {
    result = "upload file is not exists . ";
    return false;
  }
  std::optional<std::string> block;
  try {
    // Only a file can be read whole: a folder fails on reading, a FIFO waits for a writer.
    block = platform::ReadRegularFile(file_path);
  } catch (const std::exception& e) {
    ShowMessage(e.what(), bx::kCurlUploadCaption);  // the upload goes on with what it has
  }

  try {
    Easy handle(curl_easy_init());
    if (!handle) {
      result = "upload file is failed .";
      return false;
    }
    Mime form(curl_mime_init(handle.get()));
    if (block) {
      // Without the file's bytes the form goes without this part.
      curl_mimepart* part = AddPart(form.get(), "filePicName", block->data(), block->size());
      curl_mime_filename(part, file_name.c_str());
    }
    AddTextPart(form.get(), "data", data);
    AddTextPart(form.get(), "_charset_", "utf-8");
    return PostAndKeepReply(handle.get(), url, form.get(), {}, result);
  } catch (const std::exception& e) {
    ShowMessage(e.what(), bx::kCurlUploadCaption);
    result = "upload file is failed .";
    return false;
  }
}

bool CurlService::PostForm(std::string& result, const std::string& url, const std::vector<FormPart>& parts,
                           const TransferLimits& limits) {
  EnsureGlobalInit();
  Easy handle(curl_easy_init());
  if (!handle) return false;
  std::list<PartReader> readers;  // outlives the form that reads from them
  Mime form(curl_mime_init(handle.get()));
  for (const FormPart& part : parts) {
    if (!part.file_name) {
      AddPart(form.get(), part.name.c_str(), part.content.data(), part.content.size());
      continue;
    }
    readers.push_back(PartReader{part.content});
    curl_mimepart* file_part = curl_mime_addpart(form.get());
    curl_mime_name(file_part, part.name.c_str());
    curl_mime_filename(file_part, part.file_name->c_str());
    curl_mime_data_cb(file_part, static_cast<curl_off_t>(part.content.size()), &PartReader::Read,
                      &PartReader::Seek, nullptr, &readers.back());
  }
  return PostAndKeepReply(handle.get(), url, form.get(), limits, result);
}

bool CurlService::PostAndKeepReply(CURL* handle, const std::string& url, curl_mime* form,
                                   const TransferLimits& limits, std::string& result) {
  Slist headers = UploadHeaders();
  const std::string cookies = CookieStringCopy();
  ReplyBuffer reply;
  CURLcode code = SetAddress(handle, url);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_MIMEPOST, form);
  curl_easy_setopt(handle, CURLOPT_COOKIE, cookies.c_str());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &CurlService::WriteCallback);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &reply);
  HeaderCount header_count;
  if (code == CURLE_OK) code = ApplyTransferRules(handle, header_count);
  if (code == CURLE_OK && limits.connect_seconds) {
    code = curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, *limits.connect_seconds);
  }
  if (code == CURLE_OK && limits.total_seconds) code = curl_easy_setopt(handle, CURLOPT_TIMEOUT, *limits.total_seconds);
  if (code == CURLE_OK) code = curl_easy_perform(handle);
  result = reply.Text();
  return code == CURLE_OK;
}

size_t CurlService::WriteCallback(char* chunk, size_t size, size_t count, void* reply_buffer) {
  static_cast<ReplyBuffer*>(reply_buffer)->Append(chunk, size * count);
  return count;
}

size_t CurlService::WriteFileCallback(char* chunk, size_t size, size_t count, void* descriptor) {
  try {
    platform::WriteAll(*static_cast<const int*>(descriptor), chunk, size * count, fs::path());
    return count;
  } catch (const fs::filesystem_error&) {
    return 0;  // a failed write ends the transfer, which reports it
  }
}

size_t TrimTrailingControls(const char* chunk, size_t length) {
  while (length > 1 && IsControl(chunk[length - 1])) --length;
  return length;
}
