#pragma once
// Overlay planes of a save copy kept in step with the frames written. Planes held in bits of grey
// samples outside the stored value (a group 60xx without its own Overlay Data): a save whose
// samples keep only the stored value (lossy JPEG) would drop them while the group still pointed
// at those bits, so such planes are written as Overlay Data. Planes of several frames: a save of
// one frame keeps that frame's.

#include <cstdint>
#include <span>
#include <vector>

#include "dicom/core/dcm_elem.h"
#include "dicom/writer/save_source.h"

namespace velmora::dicom {

// Rewrites every image-sized plane of `list` (a save copy's records, values in the source's byte
// order, `bigEndian` for a big-endian source) whose bits lie in the samples outside the stored
// value as a plane of its own: one bit a pixel from `frames` (the frames written, in their
// in-memory form), Overlay Bits Allocated 1, Bit Position 0, origin 1\1, and a frame count when
// more than one frame is written. Returns the number of planes rewritten.
int WriteSampleOverlaysAsData(std::vector<TDcmElem>& list, const SaveSource& source,
                              std::span<const std::span<const uint8_t>> frames, bool bigEndian);

// A save of frame `frame` (from 1) alone: a plane of its own given for several frames keeps that
// frame's bits, as a plane of one frame; a plane that does not cover it is left out. Returns the
// number of planes changed or left out.
int KeepOverlayFramesOfFrame(std::vector<TDcmElem>& list, int32_t frame, bool bigEndian);

// A save that keeps the samples: the size of every such plane becomes the frames' (turned with
// them). Returns the number of planes.
int FitSampleOverlaysToFrames(std::vector<TDcmElem>& list, const SaveSource& source,
                              bool bigEndian);

}  // namespace velmora::dicom
