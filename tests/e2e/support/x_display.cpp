// The X side of the end-to-end tests, over Xlib. There is no window manager
// under the tests' Xvfb, so the tests send its requests themselves.
#include "tests/e2e/support/x_display.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/e2e/support/brelt_run.h"
#include "tests/support/wait_until.h"

namespace brelt_test {

namespace {

// found is set only when the server returned data; format is the item width in bits (8, 16 or 32)
// and count is in items, not bytes.
struct Property {
  bool found = false;
  int format = 0;
  unsigned long count = 0;
  std::vector<unsigned char> bytes;  // count items of format bits (32-bit items held as longs)
};

// Reads from the property's start without deleting it; the length argument counts 32-bit units, so
// max_items 1024 allows up to 4096 bytes.
Property ReadProperty(Display* display, Window window, Atom property, Atom type, long max_items) {
  Property result;
  Atom actual_type;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, max_items, False, type, &actual_type, &result.format,
                         &result.count, &after, &data) != Success || !data) {
    return result;
  }
  // Xlib hands 32-bit items back as C longs, so on a 64-bit host each takes 8 bytes; e.g. 2 items
  // of format 32 copy 16 bytes.
  const size_t item_size = result.format == 32 ? sizeof(long) : static_cast<size_t>(result.format / 8);
  result.bytes.assign(data, data + result.count * item_size);
  result.found = true;
  XFree(data);
  return result;
}

// Succeeds only for exactly one 32-bit CARDINAL, read back as an unsigned long because of the
// long-sized items.
bool CardinalProperty(Display* display, Window window, Atom property, unsigned long* value) {
  const Property read = ReadProperty(display, window, property, XA_CARDINAL, 1);
  if (!read.found || read.count != 1 || read.format != 32) return false;
  *value = *reinterpret_cast<const unsigned long*>(read.bytes.data());
  return true;
}

// Windows come and go while the tests look at them (GTK's short-lived windows):
// a request about a window that has just gone fails that request only.
int IgnoreVanishedWindows(Display*, XErrorEvent*) { return 0; }

}  // namespace

// Each channel is compared separately; e.g. (100,100,100) and (102,98,100) are near with tolerance
// 2 but not with 1.
bool Rgb::Near(const Rgb& other, int tolerance) const {
  return std::abs(red - other.red) <= tolerance && std::abs(green - other.green) <= tolerance &&
         std::abs(blue - other.blue) <= tolerance;
}

// An empty name passes null, which makes Xlib open $DISPLAY; XSetErrorHandler is process-wide, so
// the handler covers every display the process opens.
XDisplay::XDisplay(const std::string& name) : display_(XOpenDisplay(name.empty() ? nullptr : name.c_str())) {
  if (!display_) throw std::runtime_error("no X display");
  XSetErrorHandler(IgnoreVanishedWindows);
}

XDisplay::~XDisplay() { XCloseDisplay(display_); }

// Without a window manager the root's direct children are the top-level windows themselves; one
// counts when its _NET_WM_PID equals pid and it is viewable, so unmapped windows are left out.
std::vector<unsigned long> XDisplay::WindowsOf(pid_t pid) {
  std::vector<unsigned long> found;
  const Atom pid_atom = XInternAtom(display_, "_NET_WM_PID", False);
  Window root_return, parent;
  Window* children = nullptr;
  unsigned int count = 0;
  // When the tree query fails, no windows are returned.
  if (!XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent, &children, &count)) return found;
  for (unsigned int i = 0; i < count; ++i) {
    unsigned long owner = 0;
    XWindowAttributes attributes;
    if (CardinalProperty(display_, children[i], pid_atom, &owner) && owner == static_cast<unsigned long>(pid) &&
        XGetWindowAttributes(display_, children[i], &attributes) && attributes.map_state == IsViewable) {
      found.push_back(children[i]);
    }
  }
  if (children) XFree(children);
  return found;
}

// Waits for exactly count windows, so more also keep it waiting; the last list seen is returned
// even on time-out, so callers can report how many there were.
std::vector<unsigned long> XDisplay::WaitForWindows(pid_t pid, size_t count, std::chrono::milliseconds timeout) {
  std::vector<unsigned long> windows;
  WaitUntil(
      [&] {
        windows = WindowsOf(pid);
        return windows.size() == count;
      },
      timeout, std::chrono::milliseconds(100));
  return windows;
}

// x and y are the window's origin in root coordinates; when the attribute query fails the geometry
// keeps its defaults.
WindowGeometry XDisplay::Geometry(unsigned long window) {
  XWindowAttributes attributes;
  WindowGeometry geometry;
  if (!XGetWindowAttributes(display_, window, &attributes)) return geometry;
  Window child;
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &geometry.x, &geometry.y, &child);
  geometry.width = attributes.width;
  geometry.height = attributes.height;
  return geometry;
}

WindowGeometry XDisplay::ScreenSize() {
  return WindowGeometry{0, 0, DisplayWidth(display_, DefaultScreen(display_)),
                        DisplayHeight(display_, DefaultScreen(display_))};
}

// A missing title or one of another type gives an empty string.
std::string XDisplay::Title(unsigned long window) {
  const Property read = ReadProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False),
                                     XInternAtom(display_, "UTF8_STRING", False), 1024);
  return std::string(read.bytes.begin(), read.bytes.end());
}

// Reading just 2 items checks that width and height are there; the image data itself is not read.
bool XDisplay::HasIcon(unsigned long window) {
  // The icon property starts with the image's width and height.
  return ReadProperty(display_, window, XInternAtom(display_, "_NET_WM_ICON", False), XA_CARDINAL, 2).count == 2;
}

WindowManagerOffer XDisplay::Offer(unsigned long window) {
  // _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status. In
  // each of the two sets the bit "all" turns the other bits into exceptions.
  constexpr unsigned long kFunctionsGiven = 1, kDecorationsGiven = 2, kAll = 1;
  constexpr unsigned long kResize = 2, kMove = 4, kMinimise = 8, kMaximise = 16, kClose = 32;
  constexpr unsigned long kTitle = 8, kMinimiseButton = 32, kMaximiseButton = 64;
  WindowManagerOffer offer;
  const Atom hints = XInternAtom(display_, "_MOTIF_WM_HINTS", False);
  const Property read = ReadProperty(display_, window, hints, hints, 5);
  // With fewer than 3 values every field of offer keeps its default.
  if (!read.found || read.format != 32 || read.count < 3) return offer;
  const auto* values = reinterpret_cast<const unsigned long*>(read.bytes.data());
  // Each bit is XORed with "all"; e.g. functions 3 (all plus resize) means everything but resize,
  // so resize is false and move true, while functions 4 alone allows only move.
  const auto allowed = [](unsigned long set, unsigned long bit) { return ((set & bit) != 0) != ((set & kAll) != 0); };
  // A set the flags do not give leaves its fields at their defaults.
  if (values[0] & kFunctionsGiven) {
    offer.move = allowed(values[1], kMove);
    offer.resize = allowed(values[1], kResize);
    offer.minimise = allowed(values[1], kMinimise);
    offer.maximise = allowed(values[1], kMaximise);
    offer.close = allowed(values[1], kClose);
  }
  if (values[0] & kDecorationsGiven) {
    offer.title = allowed(values[2], kTitle);
    offer.minimise_button = allowed(values[2], kMinimiseButton);
    offer.maximise_button = allowed(values[2], kMaximiseButton);
  }
  return offer;
}

// Reads the root window, which shows what the mapped windows draw; the unpacking assumes 0xRRGGBB
// pixels, as on the 24-bit Xvfb screen the tests start.
Rgb XDisplay::PixelAt(int x, int y) {
  XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return Rgb{-1, -1, -1};
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return Rgb{static_cast<int>((pixel >> 16) & 0xff), static_cast<int>((pixel >> 8) & 0xff),
             static_cast<int>(pixel & 0xff)};
}

bool XDisplay::WaitForPixel(int x, int y, const Rgb& colour, std::chrono::milliseconds timeout) {
  return WaitUntil([&] { return PixelAt(x, y).Near(colour); }, timeout, std::chrono::milliseconds(100));
}

void XDisplay::MovePointer(int x, int y) {
  XWarpPointer(display_, None, DefaultRootWindow(display_), 0, 0, 0, 0, x, y);
  XFlush(display_);
}

// 0 when the cursor image cannot be read.
unsigned long XDisplay::CursorSerial() {
  XFixesCursorImage* image = XFixesGetCursorImage(display_);
  if (!image) return 0;
  const unsigned long serial = image->cursor_serial;
  XFree(image);
  return serial;
}

// Succeeds once the serial equals serial (same true) or differs from it (same false); it checks at
// least once, even with a zero time-out, at rounds about 100 ms apart.
bool XDisplay::WaitForCursor(int x, int y, unsigned long serial, bool same, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Moving the pointer makes the window under it show its cursor again.
    MovePointer(x, y + 1);
    MovePointer(x, y);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if ((CursorSerial() == serial) == same) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
  }
}

// Asks the window to close as a window manager would; with an empty event mask XSendEvent delivers
// the event to the client that created the window.
void XDisplay::SendCloseRequest(unsigned long window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, window, False, NoEventMask, &event);
  XFlush(display_);
}

void XDisplay::Resize(unsigned long window, int width, int height) {
  XResizeWindow(display_, window, static_cast<unsigned int>(width), static_cast<unsigned int>(height));
  XFlush(display_);
}

// When not exactly one window shows within 30 s this records a non-fatal failure with brelt's
// stderr and returns 0, so the test goes on and callers must check for 0.
unsigned long WaitForMainWindow(XDisplay& x, const BreltRun& run) {
  const std::vector<unsigned long> windows = x.WaitForWindows(run.pid(), 1, std::chrono::seconds(30));
  if (windows.size() != 1) {
    ADD_FAILURE() << "brelt shows " << windows.size() << " windows; stderr: " << run.StandardError();
    return 0;
  }
  return windows.front();
}

}  // namespace brelt_test
