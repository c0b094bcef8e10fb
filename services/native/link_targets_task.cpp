// Links that the page opens outside the embedded browser.
#include "services/native/link_targets_task.h"

#include "platform/default_browser.h"

void LinkTargetsTask::Run() {
  if (address_.empty()) {
    ShowMessage("url is empty ...", bx::kLinkTargetTaskCaption);
    return;
  }
  try {
    // Neither a missing default browser nor one that fails to start is
    // reported, on purpose: a link the desktop cannot open is no error here.
    platform::OpenInDefaultBrowser(address_);
  } catch (const std::exception& e) {
    ShowMessage(e.what(), bx::kLinkTargetTaskCaption);
  }
}
