// The result object that a native function's callback receives: {suc, info},
// members in that order. Tasks that have more to say (the update check's
// "updatelist") add their members after these two. A text longer than a page
// can hold never goes into one.
#pragma once

#include <cstdint>
#include <string>

#include "engine/common/ref_counted.h"
#include "engine/renderer/v8_value.h"

// The longest text that reaches the page, in bytes: a JavaScript string holds
// at most this many characters (a UTF-8 byte makes at most one), and a longer
// text would end the renderer.
inline constexpr std::uintmax_t kLongestPageText = 0x7fffffff;

// Renderer thread, while the page's context is entered.
CefRefPtr<CefV8Value> MakeResult(bool suc, const std::string& info);
