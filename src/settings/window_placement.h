#pragma once
// The main window's stored placement ("WinL", "WinT", "WinW", "WinH") brought
// onto the screen it is restored on: a placement saved on a larger screen
// would leave the status bar and the close box out of reach.

namespace qv {

struct WindowRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// At most the available area's size (and at least the minimum, where the
// area allows it), moved so that it lies wholly inside the area.
WindowRect ClampToArea(WindowRect stored, WindowRect available, int minWidth, int minHeight);

}  // namespace qv
