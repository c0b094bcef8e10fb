// WebKit's web context and settings for the browsers of this process.
#include "engine/browser/web_engine.h"

#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/browser/gobject_ptr.h"
#include "engine/browser/renderer_extension.h"
#include "engine/browser/view_signals.h"
#include "engine/browser/web_cookie_manager.h"
#include "engine/common/cookie_manager.h"

namespace engine {

namespace {

// Names the remote inspector's HTTP address to WebKit; read when the first web
// context is made.
constexpr char kInspectorServerVariable[] = "WEBKIT_INSPECTOR_HTTP_SERVER";
// The hosts that the proxy variables' readers (GIO's resolver, libcurl) reach
// without a proxy.
constexpr char kNoProxyVariable[] = "no_proxy";
constexpr char kNoProxyVariableUpper[] = "NO_PROXY";

struct WebEngineState {
  EngineConfig config;
  GObjectPtr<WebKitWebsiteDataManager> data_manager;
  GObjectPtr<WebKitWebContext> context;
};

std::unique_ptr<WebEngineState> g_engine;

WebKitWebsiteDataManager* NewDataManager(const std::string& folder) {
  if (folder.empty()) return webkit_website_data_manager_new_ephemeral();
  const std::string cache = (std::filesystem::path(folder) / "http-cache").string();
  return webkit_website_data_manager_new("base-data-directory", folder.c_str(), "base-cache-directory",
                                         cache.c_str(), nullptr);
}

void KeepCookiesIn(WebKitWebsiteDataManager* data_manager, const std::string& folder) {
  WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(data_manager);
  if (!folder.empty()) {
    const std::string file = (std::filesystem::path(folder) / "cookies.sqlite").string();
    webkit_cookie_manager_set_persistent_storage(cookies, file.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }
  webkit_cookie_manager_set_accept_policy(cookies, WEBKIT_COOKIE_POLICY_ACCEPT_ALWAYS);
}

// The inspector's own parts (its HTTP front, the web processes) reach its
// socket on the loopback address through GIO, which takes the proxy that the
// environment names; a proxy on another machine (or one that does not tunnel)
// cannot reach this machine's loopback, and the inspector found no page. The
// loopback address joins the hosts reached without a proxy, for this process
// and the processes it starts.
void ReachLoopbackWithoutProxy(const std::string& loopback) {
  const gchar* hosts = g_getenv(kNoProxyVariable);
  if (!hosts) hosts = g_getenv(kNoProxyVariableUpper);
  const std::string before = hosts ? hosts : "";
  g_setenv(kNoProxyVariable, (before.empty() ? loopback : before + "," + loopback).c_str(), TRUE);
}

}  // namespace

void StartWebEngine(const EngineConfig& config, CefRefPtr<CefApp> application) {
  if (g_engine) return;
  if (!config.inspector_address.empty()) {
    g_setenv(kInspectorServerVariable, config.inspector_address.c_str(), TRUE);
    ReachLoopbackWithoutProxy(config.inspector_address.substr(0, config.inspector_address.rfind(':')));
  }

  g_engine = std::make_unique<WebEngineState>();
  g_engine->config = config;
  g_engine->data_manager.reset(NewDataManager(config.data_directory));
  KeepCookiesIn(g_engine->data_manager.get(), config.data_directory);
  if (config.no_proxy)
    webkit_website_data_manager_set_network_proxy_settings(g_engine->data_manager.get(),
                                                           WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
  g_engine->context.reset(webkit_web_context_new_with_website_data_manager(g_engine->data_manager.get()));
  // The renderer extension needs the file system and the network.
  webkit_web_context_set_sandbox_enabled(g_engine->context.get(), FALSE);
  LoadRendererExtension(g_engine->context.get(), application);
  ConnectDownloads(g_engine->context.get());
  SetGlobalCookieManager(
      new WebCookieManager(webkit_website_data_manager_get_cookie_manager(g_engine->data_manager.get())));
}

void StopWebEngine() {
  if (!g_engine) return;
  SetGlobalCookieManager(nullptr);
  g_engine.reset();
}

bool WebEngineStarted() { return g_engine != nullptr; }

WebKitWebContext* SharedWebContext() { return g_engine ? g_engine->context.get() : nullptr; }

std::string InspectorAddress() { return g_engine ? g_engine->config.inspector_address : std::string(); }

WebKitSettings* NewWebSettings(const CefBrowserSettings& settings) {
  WebKitSettings* web_settings = webkit_settings_new();
  if (g_engine) {
    const std::string agent =
        UserAgentWithProduct(webkit_settings_get_user_agent(web_settings), g_engine->config.user_agent_product);
    webkit_settings_set_user_agent(web_settings, agent.c_str());
    // A page can be inspected remotely only with the developer extras on.
    if (!g_engine->config.inspector_address.empty()) webkit_settings_set_enable_developer_extras(web_settings, TRUE);
  }
  if (!settings.default_encoding.empty())
    webkit_settings_set_default_charset(web_settings, settings.default_encoding.c_str());
  if (settings.file_access_from_file_urls != STATE_DEFAULT)
    webkit_settings_set_allow_file_access_from_file_urls(web_settings,
                                                         settings.file_access_from_file_urls == STATE_ENABLED);
  if (settings.universal_access_from_file_urls != STATE_DEFAULT)
    webkit_settings_set_allow_universal_access_from_file_urls(
        web_settings, settings.universal_access_from_file_urls == STATE_ENABLED);
  // Pages may open popups (window.open); the client decides on each one.
  webkit_settings_set_javascript_can_open_windows_automatically(web_settings, TRUE);
  // A page restored from the back-forward cache keeps its old window object,
  // whose context (and with it `brelt` and `app`) was released when the page
  // was left; without the cache, Back loads the page anew and binds them again.
  webkit_settings_set_enable_page_cache(web_settings, FALSE);
  return web_settings;
}

}  // namespace engine
