#pragma once
// What the Qt-free controller needs from the window it shows in: the client size, painting,
// the paint-box cursor and the progress window. The widget layer implements it; core tests use
// FixedViewHost.

#include <memory>
#include <string>
#include <vector>

#include "viewer/core/glb_param.h"
#include "viewer/core/image_state.h"
#include "viewer/core/mag_glass.h"
#include "viewer/core/palette.h"
#include "viewer/core/view_geometry.h"

namespace velmora::viewer {

// Cursor numbers of the control (negative: the standard cursors a host may pass).
inline constexpr int kCursorDefault = 0;
inline constexpr int kCursorMove = 5;
inline constexpr int kCursorMagnify = 6;
inline constexpr int kCursorNone = -1;  // hidden
inline constexpr int kCursorCross = -3;
inline constexpr int kCursorArrow = -2;

class ViewHost {
 public:
  virtual ~ViewHost() = default;
  // Client width and height of the control.
  virtual ClientSize clientSize() const = 0;
  // PaintBox1Paint: compose the screen bitmap, overlay and border onto the surface and show it.
  virtual void PaintBox1Paint() = 0;
  virtual void setPaintBoxCursor(int cursorNumber) = 0;
  // The progress window while several frames are decoded; may return null (no window).
  virtual std::unique_ptr<DecodeProgress> decodeProgress() = 0;
  // The persistent drawing surface the tools draw on (TGlbParam's PaintBox); null headless.
  virtual PaintSurface* paintBox() const { return nullptr; }

  // Drawing outside PaintBox1Paint, straight on the surface and shown at once:
  // the rubber band's rectangle outline with the inverting pen (drawn twice it is gone);
  virtual void invertRectangle(int left, int top, int right, int bottom) = 0;
  // the glass picture at (glass.Left, glass.Top) with its frame lines in `frameColor`;
  virtual void drawGlass(const TMagGlass& glass, const Palette& palette,
                         std::uint32_t frameColor) = 0;
  // the last composed picture back over `area` (what was drawn there since is gone);
  virtual void restoreComposed(const ScreenRect& area) = 0;
  // the view border again over whatever covers it.
  virtual void drawViewBorder() = 0;
};

// A host of a fixed size that counts paints (tests, headless drivers).
class FixedViewHost final : public ViewHost {
 public:
  explicit FixedViewHost(ClientSize size = {400, 300}) : size(size) {}
  ClientSize clientSize() const override { return size; }
  void PaintBox1Paint() override { ++paints; }
  void setPaintBoxCursor(int cursorNumber) override { cursor = cursorNumber; }
  std::unique_ptr<DecodeProgress> decodeProgress() override { return nullptr; }
  void invertRectangle(int left, int top, int right, int bottom) override {
    drawn.push_back("band " + std::to_string(left) + " " + std::to_string(top) + " " +
                    std::to_string(right) + " " + std::to_string(bottom));
  }
  void drawGlass(const TMagGlass& glass, const Palette&, std::uint32_t) override {
    drawn.push_back("glass " + std::to_string(glass.Left) + " " + std::to_string(glass.Top));
  }
  void restoreComposed(const ScreenRect& a) override {
    drawn.push_back("restore " + std::to_string(a.left) + " " + std::to_string(a.top) + " " +
                    std::to_string(a.right) + " " + std::to_string(a.bottom));
  }
  void drawViewBorder() override { drawn.push_back("border"); }

  ClientSize size;
  std::vector<std::string> drawn;
  int paints = 0;
  int cursor = kCursorDefault;
};

}  // namespace velmora::viewer
