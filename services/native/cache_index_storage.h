// The index of a content type in the page's localStorage, read and written
// by evaluating statements in the page's context (which must be entered):
// "localStorage.<key>;" and "localStorage.<key>=<array text>;". The storage
// keeps an assigned array as its items joined by ",".
#pragma once

#include <string>

#include "engine/common/ref_counted.h"
#include "engine/renderer/v8_context.h"

// The captions of the boxes (text "error") that report a failed evaluation.
inline constexpr char kIndexReadErrorCaption[] = "run \"localStorage.cache\" error!";
inline constexpr char kIndexWriteErrorCaption[] = "run set \"localStorage.cache\" error!";

struct StoredIndex {
  bool read = false;     // false: the evaluation threw
  bool defined = false;  // false while the key has never been written
  std::string text;
};

StoredIndex ReadCacheIndex(CefRefPtr<CefV8Context> context, const std::string& key);
// False when the evaluation threw.
bool WriteCacheIndex(CefRefPtr<CefV8Context> context, const std::string& key, const std::string& array_text);

// The box without owner window, text "error", that a failed evaluation shows.
void ShowCacheIndexError(const char* caption);
