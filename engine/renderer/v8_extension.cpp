// Script extensions. Each "native function NAME();" declaration is dropped from
// the script, and the script runs inside `with (natives) { ... }`, where
// `natives` is a prototype-less object holding one native function per declared
// name: the declared names resolve to the natives from wherever the script
// uses them, while the script's own `var` declarations stay global.
#include "engine/renderer/v8_extension.h"

#include <iostream>
#include <regex>
#include <string>
#include <vector>

namespace {

struct Extension {
  CefString name;
  std::string code;                 // the script without its native declarations
  std::vector<std::string> natives;  // the declared names
  CefRefPtr<CefV8Handler> handler;
};

std::vector<Extension>& Registered() {
  static std::vector<Extension> extensions;
  return extensions;
}

constexpr char kNativesHolder[] = "__breltExtensionNatives";

Extension Parse(const CefString& name, const std::string& code, CefRefPtr<CefV8Handler> handler) {
  static const std::regex kDeclaration(R"(native\s+function\s+([A-Za-z_$][\w$]*)\s*\(\s*\)\s*;)");
  Extension extension{name, {}, {}, std::move(handler)};
  for (std::sregex_iterator it(code.begin(), code.end(), kDeclaration), end; it != end; ++it) {
    extension.natives.push_back((*it)[1]);
  }
  extension.code = std::regex_replace(code, kDeclaration, "");
  return extension;
}

void Install(const Extension& extension, CefRefPtr<CefV8Context> context) {
  CefRefPtr<CefV8Value> global = context->GetGlobal();
  CefRefPtr<CefV8Value> natives;
  CefRefPtr<CefV8Exception> exception;
  context->Eval("Object.create(null)", natives, exception);
  for (const std::string& native : extension.natives) {
    natives->SetValue(native, CefV8Value::CreateFunction(native, extension.handler), V8_PROPERTY_ATTRIBUTE_NONE);
  }
  global->SetValue(kNativesHolder, natives, V8_PROPERTY_ATTRIBUTE_DONTENUM);
  CefRefPtr<CefV8Value> ignored;
  const std::string script =
      "with (" + std::string(kNativesHolder) + ") {\n" + extension.code + "\n}";
  if (!context->Eval(script, ignored, exception)) {
    std::cerr << "extension " << extension.name.ToString() << " failed: " << exception->GetMessage().ToString()
              << std::endl;
  }
  global->DeleteValue(kNativesHolder);
}

}  // namespace

bool CefRegisterExtension(const CefString& extension_name, const CefString& javascript_code,
                          CefRefPtr<CefV8Handler> handler) {
  for (const Extension& extension : Registered()) {
    if (extension.name == extension_name) return false;
  }
  Registered().push_back(Parse(extension_name, javascript_code.ToString(), std::move(handler)));
  return true;
}

namespace engine {

void InstallExtensions(CefRefPtr<CefV8Context> context) {
  if (!context || !context->Enter()) return;
  for (const Extension& extension : Registered()) Install(extension, context);
  context->Exit();
}

void UnregisterExtensions() { Registered().clear(); }

}  // namespace engine
