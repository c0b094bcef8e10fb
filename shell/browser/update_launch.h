// The browser's handling of the page's "updateRt" request: download the
// listed update, start the updater and close. It always ends by replying
// "updateRt" (callback id, outcome, text) to the requesting renderer.
#pragma once

#include "engine/common/browser.h"
#include "engine/common/cef_string.h"
#include "engine/common/ref_counted.h"

void LaunchUpdate(CefRefPtr<CefBrowser> browser, const CefString& callback_id);
