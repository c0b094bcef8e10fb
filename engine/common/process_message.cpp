// Named messages between the browser process and its renderers.
#include "engine/common/process_message.h"

CefRefPtr<CefProcessMessage> CefProcessMessage::Create(const CefString& name) {
  return CefRefPtr<CefProcessMessage>(new CefProcessMessage(name, CefListValue::Create()));
}

CefRefPtr<CefProcessMessage> CefProcessMessage::Copy() const {
  return CefRefPtr<CefProcessMessage>(new CefProcessMessage(name_, arguments_->Copy()));
}
