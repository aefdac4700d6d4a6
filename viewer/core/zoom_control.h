#pragma once
// The zoom members: ZoomSet, ZoomSetEx, SetFit, SetFitEx.

#include <cstdint>

#include "viewer/core/sorvane_controller.h"

namespace velmora::viewer {

// ZoomSet: ignored unless Amp > 0 and the image has rows and columns; zoom at least 0.0001,
// then the view is rebuilt and rendered.
void ZoomSet(SorvaneController& c, double Amp);
// SetFit: Mode 0 zoom 1, Mode 1 fit to the client area, others keep the zoom; then ZoomSet.
void SetFit(SorvaneController& c, std::int32_t Mode);
// ZoomSetEx: as ZoomSet, rendering through the window only with DisplayMode 0; other modes
// resample the last rendering into the new view. Fails when ignored.
ViewerResult ZoomSetEx(SorvaneController& c, double Amp, std::int32_t DisplayMode);
// SetFitEx: the zoom of SetFit, then ZoomSetEx; fails without an image.
ViewerResult SetFitEx(SorvaneController& c, std::int32_t Mode, std::int32_t DisplayMode);

}  // namespace velmora::viewer
