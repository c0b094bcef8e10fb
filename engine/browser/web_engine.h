// The browser process's WebKit state between CefInitialize and CefShutdown: the
// web context every browser shares, the settings every view starts from, and
// the application object.
#pragma once

#include <string>

#include "engine/browser/engine_config.h"
#include "engine/browser/settings.h"
#include "engine/common/app.h"
#include "engine/common/ref_counted.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitSettings WebKitSettings;

namespace engine {

// Starts WebKit with `config`; `application` hears of child processes.
void StartWebEngine(const EngineConfig& config, CefRefPtr<CefApp> application);
void StopWebEngine();
bool WebEngineStarted();

// The shared web context; null when the engine is not started.
WebKitWebContext* SharedWebContext();
// "127.0.0.1:PORT" of the remote inspector; empty when none runs.
std::string InspectorAddress();
// New WebKit settings for a browser with `settings` (a new reference).
WebKitSettings* NewWebSettings(const CefBrowserSettings& settings);

}  // namespace engine
