// The error box of every component: one OK button, the failure as text.
#include "services/message_utils.h"

#include "platform/message_box.h"

namespace bx {

void MessageUtils::ShowMessage(const std::string& text, const std::string& caption) {
  platform::ShowMessageBox(caption, text, platform::MessageBoxButtons::kOk);
}

}  // namespace bx
