// The engine's start-up settings and the settings of one browser. A member left
// at its default keeps the engine's own behaviour.
#pragma once

#include "engine/common/cef_string.h"

enum cef_state_t {
  STATE_DEFAULT,
  STATE_ENABLED,
  STATE_DISABLED,
};

struct CefSettings {
  // Accepted for compatibility: the message loop always runs on the main thread.
  bool multi_threaded_message_loop = false;
  // Added to the User-Agent of every request, for example "name/1.0".
  CefString product_version;
  // Port of the remote inspector on 127.0.0.1; 0 takes the switch
  // "remote-debugging-port" of the global command line, and without it none runs.
  int remote_debugging_port = 0;
  // Folder of the browser's caches and stored website data; empty keeps nothing on disk.
  CefString cache_path;
};

struct CefBrowserSettings {
  CefString default_encoding;
  cef_state_t universal_access_from_file_urls = STATE_DEFAULT;
  cef_state_t file_access_from_file_urls = STATE_DEFAULT;
};
