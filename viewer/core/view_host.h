#pragma once
// What the Qt-free controller needs from the window it shows in: the client size, painting,
// the paint-box cursor and the progress window. The widget layer implements it; core tests use
// FixedViewHost.

#include <memory>

#include "viewer/core/glb_param.h"
#include "viewer/core/image_state.h"
#include "viewer/core/view_geometry.h"

namespace velmora::viewer {

// Cursor numbers of the control (negative: the standard cursors a host may pass).
inline constexpr int kCursorDefault = 0;
inline constexpr int kCursorMove = 5;
inline constexpr int kCursorMagnify = 6;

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
};

// A host of a fixed size that counts paints (tests, headless drivers).
class FixedViewHost final : public ViewHost {
 public:
  explicit FixedViewHost(ClientSize size = {400, 300}) : size(size) {}
  ClientSize clientSize() const override { return size; }
  void PaintBox1Paint() override { ++paints; }
  void setPaintBoxCursor(int cursorNumber) override { cursor = cursorNumber; }
  std::unique_ptr<DecodeProgress> decodeProgress() override { return nullptr; }

  ClientSize size;
  int paints = 0;
  int cursor = kCursorDefault;
};

}  // namespace velmora::viewer
