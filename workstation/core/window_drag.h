#pragma once
// Window width and centre from a right-button drag on the viewer: 3 x the last mouse position is
// kept; each move changes the centre by -dX and the width by -dY (both clamped to +-64), and the
// width never falls below 10.

#include <cstdint>
#include <optional>

namespace velmora::workstation {

inline constexpr int kLeftButton = 1;
inline constexpr int kRightButton = 2;

struct ViewWindow {
  double width = 0;
  double centre = 0;
};

class WindowDrag {
 public:
  void press(int button, int x, int y);
  // The new window while dragging, else nullopt.
  std::optional<ViewWindow> move(int x, int y);
  void release(int button);

  bool dragging() const { return dragging_; }
  const ViewWindow& window() const { return window_; }
  void setWindow(ViewWindow window) { window_ = window; }

 private:
  bool dragging_ = false;
  std::int32_t lastX3_ = 0;
  std::int32_t lastY3_ = 0;
  ViewWindow window_;
};

// A track bar's position for a value: truncated toward zero, then limited to the bar's range.
int trackBarPosition(double value, int minimum, int maximum);
inline constexpr int kWidthBarMin = 0, kWidthBarMax = 9096;
inline constexpr int kCentreBarMin = -32767, kCentreBarMax = 32767;

}  // namespace velmora::workstation
