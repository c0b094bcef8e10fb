// Curl command lines of the page.
#include "services/native/curl_task.h"

#include <curl/curl.h>

#include <filesystem>

#include "platform/regular_file.h"
#include "services/sub_process.h"

namespace {

const char kEmptyCommandLine[] = "command line is empty !";
const char kCannotStart[] = "curl command execute is failed .";

}  // namespace

CurlTask::CurlTask(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value> callback,
                   std::vector<std::string> arguments)
    : CallbackTask(context, callback, object), arguments_(std::move(arguments)) {}

std::filesystem::path CurlTask::CurlExePath() { return bx::HelperProgramPath("curl"); }

void CurlTask::Run() {
  if (arguments_.empty()) {
    ShowMessage(kEmptyCommandLine, bx::kCurlTaskCaption);
    return;  // the page's callback is deliberately never called
  }
  try {
    bool suc = false;
    std::string info;
    bx::SubProcess curl(CurlExePath(), arguments_);
    if (!curl.Start()) {
      info = kCannotStart;
    } else {
      const uint32_t code = bx::WaitForExit(curl.process());
      if (code != 0) {
        // curl ends with libcurl's result code.
        info = curl_easy_strerror(static_cast<CURLcode>(code));
      } else if (std::optional<std::string> output = ReadOutput(curl.OutputFile())) {
        info = std::move(*output);
        suc = true;
      } else {
        info = kCurlOutputTooLong;
      }
    }
    PostResult(suc, info);
  } catch (const std::exception& e) {
    ShowMessage(e.what(), bx::kCurlTaskCaption);  // and no answer to the page
  }
}

std::optional<std::string> CurlTask::ReadOutput(const std::string& file) {
  try {
    std::error_code error;
    if (!std::filesystem::exists(file, error)) return std::string();
    if (std::filesystem::file_size(file) > kLongestCurlOutput) return std::nullopt;
    return platform::ReadRegularFile(file).value_or(std::string());
  } catch (const std::filesystem::filesystem_error& e) {
    // A process out of descriptors or memory has not read curl's output, which
    // is no empty output: Run's handler reports it and the page gets no answer.
    if (platform::IsWantOfResources(e.code())) throw;
    ShowMessage(e.what(), bx::kSubProcessCaption);
    return std::string();
  } catch (const std::exception& e) {
    ShowMessage(e.what(), bx::kSubProcessCaption);
    return std::string();
  }
}
