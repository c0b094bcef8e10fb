// The renderer thread: the thread that runs the page's scripts (the web
// process's main thread, or a test's thread). Tasks posted to TID_RENDERER
// from any thread run there, in posting order, from its GLib main loop.
#pragma once

namespace engine {

// Makes the calling thread TID_RENDERER of this process. Its tasks run when
// the default GLib main context is iterated on this thread.
void RegisterRendererThread();
void UnregisterRendererThread();

// JavaScript values and contexts belong to the renderer thread: JavaScriptCore
// is not thread-safe, so a value touched from a task's own thread would
// corrupt the engine without a trace. Once a renderer thread is registered, a
// call from any other thread ends the process with a message naming `where`.
void RequireRendererThread(const char* where);

}  // namespace engine
