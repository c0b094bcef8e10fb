// Small enumerations shared by both processes: which process a message goes to,
// which engine thread a task runs on, and how a navigation started.
#pragma once

enum CefProcessId {
  PID_BROWSER,
  PID_RENDERER,
};

enum CefThreadId {
  TID_UI,                // browser process: the GTK main thread
  TID_IO,                // browser process: an engine worker thread
  TID_PROCESS_LAUNCHER,  // browser process: an engine worker thread
  TID_RENDERER,          // render process: the web process's main thread
};

enum cef_navigation_type_t {
  NAVIGATION_LINK_CLICKED,
  NAVIGATION_FORM_SUBMITTED,
  NAVIGATION_BACK_FORWARD,
  NAVIGATION_RELOAD,
  NAVIGATION_FORM_RESUBMITTED,
  NAVIGATION_OTHER,
};
