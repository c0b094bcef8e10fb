// The work of "openLinkOtherBrowser": opens an address in the user's default
// web browser on a thread of its own. The page gets no answer.
#pragma once

#include <string>

#include "services/message_utils.h"
#include "services/native/task_base.h"

class LinkTargetsTask : public TaskBase, public bx::MessageUtils {
 public:
  explicit LinkTargetsTask(std::string address) : address_(std::move(address)) {}

  void Run() override;

 private:
  std::string address_;

  IMPLEMENT_REFCOUNTING(LinkTargetsTask);
};
