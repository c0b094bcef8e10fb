// The work of "KVCurl": runs the curl program with the page's arguments on a
// thread of its own and answers the page with what curl printed, or with
// libcurl's text for curl's exit code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "services/message_utils.h"
#include "services/native/result_object.h"
#include "services/native/task_base.h"

// The longest output that reaches the page.
inline constexpr std::uintmax_t kLongestCurlOutput = kLongestPageText;
// What the page hears, with "suc" false, when curl printed more than that.
inline constexpr const char kCurlOutputTooLong[] = "curl output is too long for the page .";

class CurlTask : public bx::MessageUtils, public CallbackTask {
 public:
  CurlTask(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value> callback,
           std::vector<std::string> arguments);

  void Run() override;

  // The curl program of the program folder; the bare name when there is none.
  static std::filesystem::path CurlExePath();

 private:
  // The whole output file as bytes; empty when it is missing or unreadable.
  // Nothing when it is longer than kLongestCurlOutput.
  static std::optional<std::string> ReadOutput(const std::string& file);

  std::vector<std::string> arguments_;

  IMPLEMENT_REFCOUNTING(CurlTask);
};
