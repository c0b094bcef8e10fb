// Which pages may use the native object `brelt`, the message API `app` and
// the requests to the browser process: local pages below the program folder,
// pages of the start address's origin (switch "url", or the local start page
// of "localurl", wherever its links lead) and pages of the server's origin;
// about:blank, srcdoc and javascript: frames have the trust of the page whose
// origin they have. Anything else (a third-party frame, a site reached by a
// link, a sandboxed document, whose origin is opaque) gets none of them.
#pragma once

#include <string>

#include "engine/common/ref_counted.h"

class CefV8Context;

// `url` is the full address of the document.
bool IsTrustedPage(const std::string& url);
// The document of the context's frame; false for a released context. Worked
// out on the first call for a context and kept until ForgetTrustOf.
bool IsTrustedContext(CefRefPtr<CefV8Context> context);
// The context has been released.
void ForgetTrustOf(CefRefPtr<CefV8Context> context);
