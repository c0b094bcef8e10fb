// The result object that a native function's callback receives: {suc, info},
// members in that order. Tasks that have more to say (the update check's
// "updatelist") add their members after these two.
#pragma once

#include <string>

#include "engine/common/ref_counted.h"
#include "engine/renderer/v8_value.h"

// Renderer thread, while the page's context is entered.
CefRefPtr<CefV8Value> MakeResult(bool suc, const std::string& info);
