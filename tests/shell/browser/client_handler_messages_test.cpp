// The browser's dispatch of renderer messages by exact name: only the
// system's own names are handled; a name that differs by case or a blank,
// and any name a page makes up, are not.
#include <gtest/gtest.h>

#include "engine/common/command_line.h"
#include "engine/common/process_message.h"
#include "shell/browser/client_handler.h"

namespace {

TEST(ClientHandlerMessages, OnlyExactNamesAreHandled) {
  engine::SetGlobalCommandLine(CefCommandLine::CreateCommandLine());
  CefRefPtr<ClientHandler> handler = new ClientHandler;
  // None of these reaches a browser, so none is given.
  const std::pair<const char*, bool> cases[] = {
      {"ClientRenderer.FocusedNodeChanged", true},
      {"clientrenderer.focusednodechanged", false},
      {"Choosefile", false},
      {"choosefile ", false},
      {" updateRt", false},
      {"updatert", false},
      {"hello from the page", false},
      {"", false},
  };
  for (const auto& [name, handled] : cases) {
    SCOPED_TRACE(name);
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
    message->GetArgumentList()->SetBool(0, true);
    EXPECT_EQ(handled, handler->OnProcessMessageReceived(nullptr, PID_RENDERER, message));
  }
}

}  // namespace
