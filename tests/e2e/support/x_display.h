// What a user or a window manager sees and does on the X display of the
// tests: the top-level windows of a process, their geometry, title and icon,
// the colour of a screen pixel (a screenshot), and the requests a window
// manager sends (close, resize).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace brelt_test {

struct Rgb {
  int red = 0, green = 0, blue = 0;
  // True when every channel is within `tolerance` of `other`'s.
  bool Near(const Rgb& other, int tolerance = 24) const;
};

struct WindowGeometry {
  int x = 0, y = 0, width = 0, height = 0;
};

// What a window lets a window manager do with it and which buttons it asks
// for on its frame (its Motif hints, which window managers read); a window
// that asks nothing gets everything.
struct WindowManagerOffer {
  bool move = true, resize = true, minimise = true, maximise = true, close = true;
  bool title = true, minimise_button = true, maximise_button = true;
};

class BreltRun;

class XDisplay {
 public:
  // Opens `name` (empty: $DISPLAY); throws when it cannot.
  explicit XDisplay(const std::string& name = "");
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  // The mapped top-level windows whose _NET_WM_PID is `pid`.
  std::vector<unsigned long> WindowsOf(pid_t pid);
  // Waits until `pid` shows `count` windows; returns them (fewer on time-out).
  std::vector<unsigned long> WaitForWindows(pid_t pid, size_t count, std::chrono::milliseconds timeout);

  WindowGeometry Geometry(unsigned long window);
  WindowGeometry ScreenSize();
  std::string Title(unsigned long window);
  bool HasIcon(unsigned long window);
  WindowManagerOffer Offer(unsigned long window);

  // The colour of the screen at x, y (from an image of the root window).
  Rgb PixelAt(int x, int y);
  // Waits until the pixel has `colour`; false on time-out.
  bool WaitForPixel(int x, int y, const Rgb& colour, std::chrono::milliseconds timeout);

  // Moves the mouse pointer to x, y of the screen.
  void MovePointer(int x, int y);
  // Identifies the cursor shown now: equal numbers, equal cursors.
  unsigned long CursorSerial();
  // Waits until the cursor at x, y is (or is not, with `same` false) the one
  // numbered `serial`; false on time-out.
  bool WaitForCursor(int x, int y, unsigned long serial, bool same, std::chrono::milliseconds timeout);

  // What a window manager sends when the user clicks the close button.
  void SendCloseRequest(unsigned long window);
  // What a window manager does when the user drags the window's border.
  void Resize(unsigned long window, int width, int height);

 private:
  Display* display_;
};

// The one window that `run` shows within 30 s, or 0 with a test failure that
// says how many it showed and what brelt printed on standard error.
unsigned long WaitForMainWindow(XDisplay& x, const BreltRun& run);

}  // namespace brelt_test
