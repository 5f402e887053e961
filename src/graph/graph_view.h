#pragma once
// The graph window without its widgets: the full range of the data and the
// view that every track shows, the arithmetic of zooming and of the tracks'
// scroll bars, and where the graph window puts its tracks on the screen.
// Times are milliseconds after the base time.
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// Codes of the notification a track sends to the graph window.
enum TrackEventCode : int {
  kTrackClear = 0,      // clear the status line, the captions and the mirrors
  kTrackSelecting = 1,  // t1 = end under the mouse, t2 = start where the button went down
  kTrackSelect = 2,     // zoom to the interval between t2 and t1
  kTrackWholeRecord = 3,
  kTrackCursor = 4,  // cursor at time t2 (t1 carries the same time)
};

// Modes of a track's scroll request.
enum ScrollMode : int {
  kScrollNewBegin = 0,   // begin given
  kScrollPosition = 1,   // take the scroll bar position
  kScrollStartOrEnd = 2  // begin -1: the start of the record, 1: its end
};

// Every track's scroll bar runs over this range.
constexpr int kTrackBarMin = 0;
constexpr int kTrackBarMax = 10000;

class GraphView {
 public:
  // Full range and view both become [begin, end].
  void Reset(int64_t begin, int64_t end);

  int64_t FullBegin() const { return fullBegin_; }
  int64_t FullEnd() const { return fullEnd_; }
  int64_t ViewBegin() const { return viewBegin_; }
  int64_t ViewEnd() const { return viewEnd_; }

  // A zoom to the interval from t2 to t1; only when t2 < t1 (a reversed or
  // empty interval changes nothing and answers false).
  bool Select(int64_t t2, int64_t t1);
  void ShowWholeRecord();
  // The view is shorter than the record: the tracks show their scroll bars.
  bool Zoomed() const;
  // Where the view begins on a bar from min to max.
  int BarPosition(int min = kTrackBarMin, int max = kTrackBarMax) const;

  // A track's scroll request: the new view keeps `span` and stays inside the
  // record; answers the bar position of the new view.
  int Scroll(int mode, int64_t span, int64_t begin, int position, int min = kTrackBarMin,
             int max = kTrackBarMax);

 private:
  int64_t fullBegin_ = 0, fullEnd_ = 0;
  int64_t viewBegin_ = 0, viewEnd_ = 0;
};

// A window's outer rectangle on the screen, in pixels.
struct WindowRect {
  int left = 0, top = 0, width = 0, height = 0;
  int right() const { return left + width - 1; }  // the last pixel
  int bottom() const { return top + height - 1; }
  bool operator==(const WindowRect&) const = default;
};

// The tracks below a new graph window: the graph window takes the work
// area's full width at its top; below it, down to 2 pixels above the work
// area's bottom, n tracks side by side (vertical kind, each 1/n of the width
// plus 1 pixel) or one below the other (horizontal kind, each 1/n of the
// height plus 1 pixel), each starting at the last pixel of the one before.
std::vector<WindowRect> PlaceTracks(bool vertical, const WindowRect& workArea, int graphWidth, int graphHeight,
                                    int n);

// "&Упорядочить": the n open tracks below the graph window fill the rest of
// the work area, side by side ((width + 1)/n wide) or one below the other
// (height/n high), each starting right after the one before.
std::vector<WindowRect> TileTracks(bool vertical, const WindowRect& workArea, int graphHeight, int n);

// The smallest width of the graph window: 2/5 of the screen or 350 pixels,
// whichever is smaller.
int GraphMinimumWidth(int screenWidth);

// The graph window's status line.
std::string SelectingStatus(const std::string& from, const std::string& to);
std::string CursorStatus(const std::string& at);
// A track caption with the values under the mouse: "Дорожка №1 [ P,МПа = 1.234 ] ";
// the plain caption when there are none.
std::string TrackCaptionWithValues(const std::string& menuCaption, const std::string& values);

}  // namespace qv
