// The bodies of the fourteen functions of `brelt`, one per function, each of
// the shape NativeBody (native_function.h). The table in native_functions.cpp
// names them.
#pragma once

#include "services/native/native_function.h"

// Checks (url path, options, callback). An options object without a non-empty "data" array returns
// with no answer and no exception. retval becomes true only once the download task is started.
void JsDownload(const CefV8ValueList& arguments, CefRefPtr<CefV8Value> object, CefString& exception,
                CefRefPtr<CefV8Value>& retval);
void JsGetRenderJson(const CefV8ValueList& arguments, CefRefPtr<CefV8Value> object, CefString& exception,
                     CefRefPtr<CefV8Value>& retval);
void JsUpload(const CefV8ValueList& arguments, CefRefPtr<CefV8Value> object, CefString& exception,
              CefRefPtr<CefV8Value>& retval);
void JsRTUpdateCheck(const CefV8ValueList& arguments, CefRefPtr<CefV8Value> object, CefString& exception,
                     CefRefPtr<CefV8Value>& retval);
// Answers through the callback during the call when no rebuild is needed or a check fails;
// otherwise the answer comes after the task has listed the folder and written the index.
void JsUpdateCache(const CefV8ValueList& arguments, CefRefPtr<CefV8Value> object, CefString& exception,
                   CefRefPtr<CefV8Value>& retval);
// Needs exactly two arguments, the argument array and then the callback; a third argument makes it
// throw.
void JsKVCurl(const CefV8ValueList& arguments, CefRefPtr<CefV8Value> object, CefString& exception,
              CefRefPtr<CefV8Value>& retval);
void JsUpdateRt(const CefV8ValueList& arguments, CefRefPtr<CefV8Value> object, CefString& exception,
                CefRefPtr<CefV8Value>& retval);
void JsOpenLinkOtherBrowser(const CefV8ValueList& arguments, CefRefPtr<CefV8Value> object, CefString& exception,
                            CefRefPtr<CefV8Value>& retval);
// Gives the page no answer at all; an empty identifier array returns without starting a task.
void JsDelInvalidCache(const CefV8ValueList& arguments, CefRefPtr<CefV8Value> object, CefString& exception,
                       CefRefPtr<CefV8Value>& retval);
void JsSaveToFile(const CefV8ValueList& arguments, CefRefPtr<CefV8Value> object, CefString& exception,
                  CefRefPtr<CefV8Value>& retval);
void JsReadFromFile(const CefV8ValueList& arguments, CefRefPtr<CefV8Value> object, CefString& exception,
                    CefRefPtr<CefV8Value>& retval);
// Answers in retval during the call, with no callback. A bad identifier, a pending removal or a
// cache that cannot be looked into all give false.
void JsIsInCache(const CefV8ValueList& arguments, CefRefPtr<CefV8Value> object, CefString& exception,
                 CefRefPtr<CefV8Value>& retval);
// Takes four or five arguments, all strings except the callback, which comes last.
void JsMultiFileUpload(const CefV8ValueList& arguments, CefRefPtr<CefV8Value> object, CefString& exception,
                       CefRefPtr<CefV8Value>& retval);
void JsChooseFile(const CefV8ValueList& arguments, CefRefPtr<CefV8Value> object, CefString& exception,
                  CefRefPtr<CefV8Value>& retval);
