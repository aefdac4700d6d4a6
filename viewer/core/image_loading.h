#pragma once
// The loading members: every loader resets, reads, and ends with the display set-up.

#include <cstdint>
#include <span>
#include <string>

#include "viewer/core/raw_frames.h"
#include "viewer/core/sorvane_controller.h"

namespace velmora::viewer {

// LoadFromFile: a DICOM, BMP or JPEG file. Success 0.
ViewerResult loadFromFile(SorvaneController& c, const std::string& path, std::int32_t DisplayMode);
// LoadRawFile / LoadRawBuff: success 1 (gray) or 2 (RGB); refused arguments leave the image.
ViewerResult loadRawFile(SorvaneController& c, const std::string& path, std::int64_t OffSet,
                         const RawFrameArgs& args, std::int32_t DisplayMode);
ViewerResult loadRawBuff(SorvaneController& c, std::span<const std::uint8_t> buffer,
                         const RawFrameArgs& args, std::int32_t DisplayMode);
// The end of a loader: display set-up by the outcome. A failed set-up resets the image.
ViewerResult finishLoad(SorvaneController& c, const LoadOutcome& outcome, std::int32_t DisplayMode);

// DicomReDraw: re-reads the attribute texts, rebuilds and renders the view.
void DicomReDraw(SorvaneController& c);
// ClearImage: drops the image and repaints.
void ClearImage(SorvaneController& c);

}  // namespace velmora::viewer
