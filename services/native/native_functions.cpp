// The table of the functions of `brelt`.
#include "services/native/native_functions.h"

#include "services/native/js_functions.h"

// In the order in which the page enumerates the members of `brelt`; the
// second column is the order in which the functions are made (and in which
// the names used to be compared).
const NativeFunction kNativeFunctions[kNativeFunctionCount] = {
    {"download", 0, JsDownload},
    {"getRenderJson", 1, JsGetRenderJson},
    {"upload", 2, JsUpload},
    {"KVCurl", 5, JsKVCurl},
    {"updateCache", 4, JsUpdateCache},
    {"RTUpdateCheck", 3, JsRTUpdateCheck},
    {"updateRt", 6, JsUpdateRt},
    {"openLinkOtherBrowser", 7, JsOpenLinkOtherBrowser},
    {"delInvalidCache", 8, JsDelInvalidCache},
    {"saveToFile", 9, JsSaveToFile},
    {"readFromFile", 10, JsReadFromFile},
    {"isInCache", 11, JsIsInCache},
    {"multiFileUpload", 12, JsMultiFileUpload},
    {"chooseFile", 13, JsChooseFile},
};

const NativeFunction* FindNativeFunction(const std::string& name) {
  for (const NativeFunction& function : kNativeFunctions) {
    if (name == function.name) return &function;
  }
  return nullptr;
}
