// Evaluating the index statements in the page's context.
#include "services/native/cache_index_storage.h"

#include "services/message_utils.h"

StoredIndex ReadCacheIndex(CefRefPtr<CefV8Context> context, const std::string& key) {
  CefRefPtr<CefV8Value> value;
  CefRefPtr<CefV8Exception> exception;
  StoredIndex index;
  // A throwing evaluation, or one that yields no value, returns the index with every field at its
  // default, so `read` stays false.
  if (!context->Eval("localStorage." + key + ";", value, exception) || !value) return index;
  index.read = true;
  // A key never written evaluates to undefined: the index is read but not defined.
  index.defined = !value->IsUndefined();
  index.text = value->GetStringValue().ToString();
  return index;
}

bool WriteCacheIndex(CefRefPtr<CefV8Context> context, const std::string& key, const std::string& array_text) {
  CefRefPtr<CefV8Value> value;
  CefRefPtr<CefV8Exception> exception;
  // `array_text` goes into the statement unquoted, so it must be a JavaScript expression; the
  // value the assignment yields is not used.
  return context->Eval("localStorage." + key + "=" + array_text + ";", value, exception);
}

// The text is always "error"; only the caption tells a read from a write.
void ShowCacheIndexError(const char* caption) { bx::MessageUtils::ShowMessage("error", caption); }
