// The desktop work area: the part of the primary screen that windows may
// cover (the screen without panels and task bars), the stand-in for the
// work-area query of the original platform.
#pragma once

namespace platform {

struct WorkArea {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// False when there is no display to ask.
bool GetDesktopWorkArea(WorkArea* area);

}  // namespace platform
