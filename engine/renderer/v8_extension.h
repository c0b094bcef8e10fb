// Script extensions: code that runs in every new context before the page's own
// scripts, whose "native function NAME();" declarations are bound to a
// handler's native functions.
#pragma once

#include "engine/common/cef_string.h"
#include "engine/common/ref_counted.h"
#include "engine/renderer/v8_context.h"
#include "engine/renderer/v8_value.h"

// Registers an extension for every context made from now on. False when the
// name is already taken.
bool CefRegisterExtension(const CefString& extension_name, const CefString& javascript_code,
                          CefRefPtr<CefV8Handler> handler);

namespace engine {

// Runs every registered extension in the context, in registration order. An
// extension whose script throws is reported on standard error and the others
// still run.
void InstallExtensions(CefRefPtr<CefV8Context> context);

// Forgets every registration (the render process ends, or a test starts anew).
void UnregisterExtensions();

}  // namespace engine
