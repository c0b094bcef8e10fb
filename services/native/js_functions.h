// The bodies of the fourteen functions of `brelt`, one per function, called
// by BreltHandler::Execute on the renderer thread. A body checks its
// arguments first: a failed check sets `exception` and starts nothing.
#pragma once

#include "engine/common/cef_string.h"
#include "engine/common/ref_counted.h"
#include "engine/renderer/v8_value.h"

void JsDownload(const CefV8ValueList& arguments, CefRefPtr<CefV8Value> object, CefString& exception,
                CefRefPtr<CefV8Value>& retval);
void JsGetRenderJson(const CefV8ValueList& arguments, CefRefPtr<CefV8Value> object, CefString& exception);
void JsUpload(const CefV8ValueList& arguments, CefRefPtr<CefV8Value> object, CefString& exception);
void JsRTUpdateCheck(const CefV8ValueList& arguments, CefRefPtr<CefV8Value> object, CefString& exception);
void JsUpdateCache(const CefV8ValueList& arguments, CefRefPtr<CefV8Value> object, CefString& exception);
void JsKVCurl(const CefV8ValueList& arguments, CefRefPtr<CefV8Value> object, CefString& exception);
void JsUpdateRt(const CefV8ValueList& arguments, CefRefPtr<CefV8Value> object, CefString& exception);
void JsOpenLinkOtherBrowser(const CefV8ValueList& arguments, CefRefPtr<CefV8Value> object, CefString& exception);
void JsDelInvalidCache(const CefV8ValueList& arguments, CefRefPtr<CefV8Value> object, CefString& exception);
void JsSaveToFile(const CefV8ValueList& arguments, CefRefPtr<CefV8Value> object, CefString& exception);
void JsReadFromFile(const CefV8ValueList& arguments, CefRefPtr<CefV8Value> object, CefString& exception);
void JsIsInCache(const CefV8ValueList& arguments, CefRefPtr<CefV8Value> object, CefString& exception,
                 CefRefPtr<CefV8Value>& retval);
void JsMultiFileUpload(const CefV8ValueList& arguments, CefRefPtr<CefV8Value> object, CefString& exception);
void JsChooseFile(const CefV8ValueList& arguments, CefRefPtr<CefV8Value> object, CefString& exception);
