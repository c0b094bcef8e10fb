// The message API "v8/app" of every page: app.sendMessage sends a process
// message of the page's choosing to the browser process, and
// app.setMessageCallback / app.removeMessageCallback keep and drop callbacks
// in the application object's message-callback map.
#pragma once

#include "engine/common/ref_counted.h"

class ClientAppRenderer;

// Registers the extension with a handler that keeps `app` alive.
void RegisterClientAppExtension(CefRefPtr<ClientAppRenderer> app);
