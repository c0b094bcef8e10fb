// The shape shared by the bodies of the fourteen functions of `brelt`. A body
// runs on the renderer thread inside the page's context; it checks its
// arguments first, and a failed check sets `exception` and starts nothing.
// `object` is the calling object (the receiver of the callback call);
// `retval` is set only by the functions that return a value.
#pragma once

#include "engine/common/cef_string.h"
#include "engine/common/ref_counted.h"
#include "engine/renderer/v8_value.h"

using NativeBody = void (*)(const CefV8ValueList& arguments, CefRefPtr<CefV8Value> object, CefString& exception,
                            CefRefPtr<CefV8Value>& retval);
