#pragma once
// What the values of an image's frames mean beyond the rescale fields: the rescale and window of
// each frame of an enhanced multi-frame image (Pixel Value Transformation and Frame VOI LUT in
// the Shared and Per-Frame Functional Groups, per frame over shared), the Modality LUT, and
// whether Invert has rewritten the values. Qt-free.

#include <cstdint>
#include <memory>
#include <vector>

#include "dicom/core/dcm_elem.h"
#include "dicom/core/gray_output.h"
#include "viewer/core/image_attributes.h"

namespace velmora::viewer {

struct ImageState;

// The rescale and window one frame's functional groups give.
struct FrameGroupValues {
  bool hasRescale = false;
  double slope = 1.0;
  double intercept = 0.0;
  bool hasWindow = false;
  double width = 0.0;  // in output units, as the file gives it
  double center = 0.0;
};

struct ImageValues {
  // One entry per frame when the functional groups give a rescale or a window; empty otherwise.
  std::vector<FrameGroupValues> frames;
  std::shared_ptr<const dicom::ModalityLut> lut;
  // Invert has rewritten the gray values an odd number of times.
  bool inverted = false;
  // While inverted: `lut` taken from the inverted values and mirrored over its output range, so
  // that the picture shows reversed under the mirrored window (see InvertTableWindow).
  std::shared_ptr<const dicom::ModalityLut> invertedLut;

  bool perFrame() const { return !frames.empty(); }
  // The table the picture goes through.
  const std::shared_ptr<const dicom::ModalityLut>& pictureLut() const {
    return inverted && invertedLut ? invertedLut : lut;
  }
};

// Reads the functional groups and the Modality LUT of a parsed data set. A Modality LUT that
// cannot be used is told through `report` and left out.
ImageValues ReadImageValues(const dicom::TDcmDataSet& dataSet, bool bigEndian,
                            const ImageFields& fields, int frameCount, const MessageFn& report);

// Frame n's (from 1) rescale into the image fields; with `window` also its window, in output
// units as the file gives it (the display set-up converts it). Nothing for images without
// functional group values.
void TakeFrameValues(ImageState& image, int n, bool window);

// After a switch to frame n: the frame's rescale, and its own window in stored units; a frame
// without one keeps the window's output values under its own rescale.
void SwitchFrameValues(ImageState& image, int n);

// After Invert has rewritten the gray values of an image windowed in its Modality LUT's output:
// the window's centre mirrored over the table's output range (lowest + highest entry - centre)
// and the picture's table set for the values as they now are, so that the picture is the one
// before reversed. False, changing nothing, for an image without a table.
bool InvertTableWindow(ImageState& image);

// After Invert has rewritten the gray values of an image with a VOI LUT: the table set for the
// values as they now are (input and output turned round), and the window that stood for the
// table, `tableShown`, moved with the image's window, so that the picture is the one before
// reversed. Nothing for an image without a VOI LUT.
void InvertVoiTable(ImageState& image, bool tableShown);

// The smallest and largest output of `lut` over the stored values smallest..largest.
struct TableOutputs {
  std::int32_t lowest = 0;
  std::int32_t highest = 0;
};
TableOutputs TableOutputRange(const dicom::ModalityLut& lut, std::int32_t smallest,
                              std::int32_t largest);

// How the current frame's gray values show (rescale or Modality LUT, Invert undone).
dicom::GrayOutput GrayOutputOf(const ImageState& image);

}  // namespace velmora::viewer
