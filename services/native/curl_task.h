// The work of "KVCurl": runs the curl program with the page's arguments on a
// thread of its own and answers the page with what curl printed, or with
// libcurl's text for curl's exit code.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "services/message_utils.h"
#include "services/native/task_base.h"

class CurlTask : public bx::MessageUtils, public CallbackTask {
 public:
  CurlTask(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value> callback,
           std::vector<std::string> arguments);

  void Run() override;

  // The curl program of the program folder; the bare name when there is none.
  static std::filesystem::path CurlExePath();

 private:
  // The whole output file as bytes; empty when it is missing or unreadable.
  static std::string ReadOutput(const std::string& file);

  std::vector<std::string> arguments_;

  IMPLEMENT_REFCOUNTING(CurlTask);
};
