#pragma once
// The frame switch with its display mode: ShowFrameNum, ShowFrameNumEx, GetNowFrameNum.

#include <cstdint>

#include "viewer/core/sorvane_controller.h"

namespace velmora::viewer {

// Display modes handed to the frame switch: 0 and 1 render the frame, 2 and 3 only rebuild the
// view; any other value fails and changes nothing.
bool frameDisplayModeKnown(std::int32_t DisplayMode);
bool frameDisplayModeRenders(std::int32_t DisplayMode);

// SelectFrame (n from 1) with the view rebuild and, unless DisplayMode says not to, the render.
// Fails, changing nothing, for a single-frame image, n outside 1..NumberOfFrames, an unknown
// display mode or a frame that cannot be decoded.
ViewerResult showFrame(SorvaneController& c, std::int32_t n, std::int32_t DisplayMode);

// The current frame number; fails without an image.
ViewerResult nowFrameNum(const SorvaneController& c);

}  // namespace velmora::viewer
