// The WebKit signals of a browser's view, each turned into a call of the
// handler that the browser's client supplies. A client without that handler
// leaves WebKit's own behaviour in place.
#pragma once

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;

namespace engine {

// Title, address, finished and failed loads, the end of the renderer
// (display, load and request handlers).
void ConnectPageEvents(WebKitWebView* view);
// Keys and drags before the page sees them (keyboard and drag handlers).
void ConnectInputEvents(WebKitWebView* view);
// Script dialogs and permission requests (JavaScript-dialog and geolocation handlers).
void ConnectPageRequests(WebKitWebView* view);
// The context menu (context-menu handler).
void ConnectContextMenu(WebKitWebView* view);
// Downloads of every view of `context` (download handler of the view's client).
void ConnectDownloads(WebKitWebContext* context);

}  // namespace engine
