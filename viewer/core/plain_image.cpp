/*
 * Provides two steps shared by the non-DICOM loaders: fields for one unsigned frame with no
 * rescale, and installing a single frame as the whole frame list.
 */
#include "viewer/core/plain_image.h"

#include <string>

#include "dicom/core/transfer_syntax.h"

namespace velmora::viewer {

void setPlainImage(ImageFields& f) {
  f.NumberOfFrames = 1;
  f.RescaleIntercept = 0.0;
  f.RescaleSlope = 1.0;
  f.PixelRepresentation = 0;
}

void appendOnlyFrame(ImageState& image, std::vector<std::uint8_t> frame) {
  // The old frames and presentation are cleared first, so an earlier file's VOI table or overlay
  // masks no longer apply. Geometry is synced last, after the frame is shown.
  ClearFrameList(image);
  image.Presentation = {};
  image.Core.FrameList.push_back(dicom::ToFrameBytes(frame));
  showEntry(image, 0);
  image.Core.TransferSyntax = dicom::kImplicitVRLittleEndian;
  image.Core.TransferSyntaxUID = std::string(dicom::kImplicitVRLittleEndianUID);
  syncCoreGeometry(image);
}

}  // namespace velmora::viewer
