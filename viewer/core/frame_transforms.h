#pragma once
// The raw-frame routines of the transforms: turns, flips and inversion of frame buffers as the
// frame list keeps them (rows top-down, no padding; 8-bit gray or RGB, 16-bit gray; with
// `planar`, 8-bit RGB as three planes). `frames` frames lie one after another in `buffer`.
// Each answers false without touching the buffer when columns or rows is 0, the layout is not
// one of those, or the buffer is shorter than the frames.

#include <cstdint>
#include <span>

#include "viewer/core/frame_pixels.h"

namespace velmora::viewer {

// (x, y) to (H - 1 - y, x) of a frame H wide and W high.
bool RotateFramesCW90(std::span<std::uint8_t> buffer, int bitsAllocated, int samplesPerPixel,
                      int rows, int columns, int frames, bool planar);
// (x, y) to (y, W - 1 - x).
bool RotateFramesCCW90(std::span<std::uint8_t> buffer, int bitsAllocated, int samplesPerPixel,
                       int rows, int columns, int frames, bool planar);
// (x, y) to (W - 1 - x, H - 1 - y).
bool RotateFrames180(std::span<std::uint8_t> buffer, int bitsAllocated, int samplesPerPixel,
                     int rows, int columns, int frames, bool planar);
// (x, y) to (W - 1 - x, y).
bool FlipFramesH(std::span<std::uint8_t> buffer, int bitsAllocated, int samplesPerPixel, int rows,
                 int columns, int frames, bool planar);
// (x, y) to (x, H - 1 - y).
bool FlipFramesV(std::span<std::uint8_t> buffer, int bitsAllocated, int samplesPerPixel, int rows,
                 int columns, int frames, bool planar);

// 8 bits: 255 - v. 16 bits unsigned: (2^bitsStored - 1) - v in 16 bits; signed: -v in 16 bits;
// other pixel representations unchanged. `windowCenter` is moved as the member moves it, once
// per call: unsigned ((2^bitsStored - 1) kept to 16 bits) - centre, signed -centre; 8-bit keeps it.
bool InvertFrames(std::span<std::uint8_t> buffer, int bitsAllocated, int samplesPerPixel, int rows,
                  int columns, int frames, int bitsStored, int pixelRepresentation,
                  double& windowCenter);

// Inverts a gray frame whose value is not the whole sample (FrameView::graySamples: bits around
// the value, or signed bytes) in its stored bits, keeping the bits around them: unsigned values
// v become (2^bits - 1) - v, signed ones -v (kept to the value's bits). False for another layout.
bool InvertStoredValues(std::span<std::uint8_t> frame, const FrameView& layout);

// The window centre after a 16-bit invert: unsigned ((2^bitsStored - 1) kept to 16 bits) - centre,
// signed -centre; another representation keeps it.
double InvertedWindowCenter(int bitsStored, int pixelRepresentation, double windowCenter);

}  // namespace velmora::viewer
