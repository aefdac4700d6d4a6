/*
 * Keeps ImageState's frame access and bookkeeping consistent: the current frame is reached only
 * through CurrentEntry, with bounds checked each time. frameView builds a FrameView from the
 * fields and decides, once per frame and lazily, whether its 16-bit samples need their stored
 * value taken out. The reset and clear functions keep FrameList, FrameMasking, the overlay masks
 * and CurrentEntry in step.
 */
#include "viewer/core/image_state.h"

#include "dicom/access/ansi_text.h"
#include "dicom/core/transfer_syntax.h"

namespace velmora::viewer {

// A fresh state starts with a default file meta, as ResetImage leaves it.
ImageState::ImageState() { dicom::CreateDefaultFileMeta(Core); }

std::span<std::uint8_t> ImageState::currentFrameBytes() {
  // An out-of-range entry, including -1, gives an empty span, which Pixels turns into nullptr.
  if (CurrentEntry < 0 || CurrentEntry >= frameCount()) return {};
  return Core.FrameList[static_cast<std::size_t>(CurrentEntry)];
}

std::span<const std::uint8_t> ImageState::currentFrameBytes() const {
  if (CurrentEntry < 0 || CurrentEntry >= frameCount()) return {};
  return Core.FrameList[static_cast<std::size_t>(CurrentEntry)];
}

std::uint8_t* ImageState::Pixels() {
  auto bytes = currentFrameBytes();
  return bytes.empty() ? nullptr : bytes.data();
}

const std::uint8_t* ImageState::Pixels() const {
  auto bytes = currentFrameBytes();
  return bytes.empty() ? nullptr : bytes.data();
}

FrameView ImageState::currentFrame() const { return frameView(CurrentEntry); }

FrameView ImageState::sampleLayout() const {
  FrameView view;
  view.columns = Fields.Columns;
  view.rows = Fields.Rows;
  view.bitsAllocated = Fields.BitsAllocated;
  view.samplesPerPixel = Fields.SamplesPerPixel;
  view.pixelRepresentation = Fields.PixelRepresentation;
  view.bitsStored = Fields.BitsStored;
  view.highBit = Fields.HighBit;
  return view;
}

FrameView ImageState::frameView(std::int32_t entry) const {
  FrameView view = sampleLayout();
  if (entry >= 0 && entry < frameCount())
    view.bytes = Core.FrameList[static_cast<std::size_t>(entry)];
  // Native and RLE frames keep the file's samples; the JPEG decoder gives RGB.
  if (ImageKind == kDicomFileImage && view.samplesPerPixel == 3 &&
      (dicom::IsNativeTransferSyntax(Core.TransferSyntax) ||
       Core.TransferSyntax == dicom::kRleLossless)) {
    // Only native and RLE frames take their colour samples from the photometric text; JPEG-decoded
    // frames keep the view's default colour.
    view.colour = dicom::ColourSamplesOf(dicom::wideToAnsi(Fields.Photometric));
  }
  // A host's raw and DIB pixels are whole 16-bit samples; a DICOM file's may carry more.
  if (ImageKind != kDicomFileImage || !view.maskedSamples() || view.bytes.empty()) {
    // Zero bits stored and high bit make the view treat each sample as a whole value.
    view.bitsStored = view.highBit = 0;
    return view;
  }
  const auto at = static_cast<std::size_t>(entry);
  // The cache grows to the whole list with -1 for not yet looked at; mutable lets a const view
  // fill it.
  if (FrameMasking.size() <= at) FrameMasking.resize(Core.FrameList.size(), -1);
  // Each frame is inspected at most once until FramesRewritten clears the cache.
  if (FrameMasking[at] < 0) FrameMasking[at] = frameNeedsMasking(Core.FrameList[at], view) ? 1 : 0;
  if (FrameMasking[at] == 0) view.bitsStored = view.highBit = 0;
  return view;
}

void ResetImage(ImageState& image) {
  image.Fields.reset();
  image.Texts.reset();
  image.Core.ResetCore();  // no data set, no frames; transfer syntax code kept
  dicom::CreateDefaultFileMeta(image.Core);
  image.ImageKind = kNoImage;
  // Frame numbering is one-based even with no frame current.
  image.CurrentFrame = 1;
  image.Presentation = {};
  image.Values = ImageValues{};
  // Also empties FrameMasking and the overlay masks, sets CurrentEntry to -1 and clears Edits.
  ClearFrameList(image);
}

void ClearFrameList(ImageState& image) {
  image.Core.FrameList.clear();
  image.FrameMasking.clear();
  image.Presentation.overlayMasks.clear();
  image.CurrentEntry = -1;
  image.Edits = {};
}

void FreeFrameList(ImageState& image) {
  ClearFrameList(image);
  image.Core.FrameList.shrink_to_fit();
}

void FramesRewritten(ImageState& image) { image.FrameMasking.clear(); }

void showEntry(ImageState& image, std::int32_t entry) {
  image.CurrentEntry = entry;
  // CurrentFrame is one-based: entry 0 shows frame 1.
  image.CurrentFrame = entry + 1;
}

void syncCoreGeometry(ImageState& image) {
  dicom::DcmCoreState& core = image.Core;
  core.Rows = image.Fields.Rows;
  core.Columns = image.Fields.Columns;
  core.SamplesPerPixel = image.Fields.SamplesPerPixel;
  core.BitsAllocated = image.Fields.BitsAllocated;
  core.NumberOfFrames = image.Fields.NumberOfFrames;
}

LoadOutcome failedLoad(ImageState& image, std::string message) {
  // The image is reset first, so a failed load leaves no partial image; the outcome keeps Res -1
  // and no display.
  ResetImage(image);
  LoadOutcome outcome;
  outcome.message = std::move(message);
  return outcome;
}

LoadOutcome loadedImage(std::int32_t res) {
  LoadOutcome outcome;
  outcome.Res = res;
  outcome.display = true;
  return outcome;
}

}  // namespace velmora::viewer
