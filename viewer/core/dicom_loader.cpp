/*
 * Loads a DICOM image from a path or a byte span into an ImageState and prepares it for display.
 * Both entry points parse with options from parseOptions, whose callbacks set a short-pixel-data
 * flag and read the critical image fields while the reader runs. finishDicom then checks the image
 * can be shown, normalises native frames or decodes RLE and JPEG fragments, and reads
 * presentation, per-frame values, pixel range and overlay texts. A partial decode still loads,
 * with a report and an error result.
 */
#include <algorithm>
#include <string>
#include <utility>

#include "dicom/access/ansi_text.h"
#include "dicom/core/byte_order.h"
#include "dicom/core/transfer_syntax.h"
#include "dicom/io/dcm_reader.h"
#include "viewer/core/displayable_layout.h"
#include "viewer/core/encapsulated_frames.h"
#include "viewer/core/frame_loader.h"
#include "viewer/core/frame_values.h"
#include "viewer/core/image_loaders.h"

namespace velmora::viewer {

using dicom::DcmCoreState;

namespace {

// Told when native pixel data holds less than the image attributes say.
std::string shortPixelDataText(int held, int declared) {
  return "The pixel data is shorter than the image attributes say: " + std::to_string(held) +
         " of " + std::to_string(declared) + " frames are shown; missing pixels are shown black.";
}

// Native frames as the frame list keeps them: little-endian samples, RGB interleaved. Frames whose
// chroma two pixels shared come from the reader interleaved, whatever the planar configuration.
void normaliseNativeFrames(ImageState& image) {
  const ImageFields& f = image.Fields;
  // Only 16-bit samples in explicit big-endian data need swapping; 8-bit samples have no byte
  // order.
  const bool swap =
      image.Core.TransferSyntax == dicom::kExplicitVRBigEndian && f.BitsAllocated == 16;
  // Frames that share chroma between pixel pairs already arrive interleaved, so they skip the
  // planar conversion.
  const bool planar = f.SamplesPerPixel == 3 && f.BitsAllocated == 8 &&
                      f.PlanarConfiguration == 1 && !image.Core.SharedChroma;
  dicom::FrameBytes scratch;
  for (auto& frame : image.Core.FrameList) {
    if (swap) dicom::SwapUnits(frame, 2);
    if (planar) {
      scratch.assign(frame.size(), 0);
      // When the conversion fails the frame is left in its planar order; the swap reuses scratch's
      // storage on the next frame.
      if (PlanarToInterleaved(true, false, f.Columns, f.Rows, frame, scratch, false, false)) {
        frame.swap(scratch);
      }
    }
  }
}

LoadOutcome finishDicom(ImageState& image, DecodeProgress* progress, bool pixelDataShort) {
  DcmCoreState& core = image.Core;
  if (core.TransferSyntax == dicom::kUnknownTransferSyntax || !core.DataSet) {
    return failedLoad(image, "Unknown transfer syntax.");
  }
  ImageFields& f = image.Fields;
  image.ImageKind = kDicomFileImage;
  image.CurrentFrame = 1;
  std::int32_t res = 0;
  // A refusal text means the sample count or bit depth cannot be displayed.
  if (auto refused = CheckDisplayableImage(core, f.SamplesPerPixel, f.BitsAllocated))
    return failedLoad(image, *refused);
  if (dicom::IsNativeTransferSyntax(core.TransferSyntax)) {
    if (core.FrameList.empty()) return failedLoad(image, dicom::NoImageMessage(core.DataSet.get()));
    // The reader cuts only the frames the file holds; what is missing is told, what is there shown.
    if (pixelDataShort && image.report)
      image.report(shortPixelDataText(core.NumberOfFrames, std::max(f.NumberOfFrames, 1)));
    // The count becomes what the file holds: declared 10 with 7 present reports "7 of 10" and
    // keeps 7; a declared 0 is reported as 1.
    f.NumberOfFrames = core.NumberOfFrames;
    // Frames must be little-endian and interleaved before showEntry renders the first one.
    normaliseNativeFrames(image);
    showEntry(image, 0);
  } else {
    if (f.NumberOfFrames < 1) f.NumberOfFrames = 1;
    if (!hasPixelFragments(image))
      return failedLoad(image, dicom::NoImageMessage(core.DataSet.get()));
    // RLE has its own decoder; every other encapsulated syntax goes to the JPEG one.
    const int decoded = core.TransferSyntax == dicom::kRleLossless
                            ? DecodeAllRleFrames(image, progress)
                            : DecodeAllJpegFrames(image, progress);
    // A nonzero result means some frames failed; the load goes on with those that decoded, and res
    // = -1 marks the outcome.
    if (decoded != 0) {
      std::string told = kCantDecodeAllImages;
      if (auto reason = undecodableReason(image)) told += ": " + *reason;
      if (image.report) image.report(told);
      res = -1;
      // With no frame decoded the outcome carries only the message and no loaded image.
      if (image.frameCount() == 0) {
        // The data set stays for the access members; there is nothing to show.
        LoadOutcome outcome;
        outcome.message = told;
        return outcome;
      }
    }
  }
  // Geometry is synced again after decoding, before the presentation and values read the fields
  // and frames.
  syncCoreGeometry(image);
  image.Presentation =
      ReadPixelPresentation(*core.DataSet, core.TransferSyntax == dicom::kExplicitVRBigEndian,
                            f.Photometric, image.sampleLayout(), core.FrameList);
  image.Values = ReadImageValues(*core.DataSet, core.TransferSyntax == dicom::kExplicitVRBigEndian,
                                 f, f.NumberOfFrames, image.report);
  // The per-frame values of frame 1 are applied first, then the pixel range is measured.
  TakeFrameValues(image, 1, true);
  ComputePixelMinMax(image);
  RereadOverlayTexts(core.DataSet.get(), image.Texts, image.CTInfo, image.MRInfo);
  LoadOutcome outcome = loadedImage(res);
  if (res != 0) outcome.message = kCantDecodeAllImages;
  return outcome;
}

dicom::DcmParseOptions parseOptions(ImageState& image, bool& pixelDataShort) {
  dicom::DcmParseOptions options;
  // The flag lives in the caller and is written only during the parse call.
  options.pixelDataShort = [&pixelDataShort] { pixelDataShort = true; };
  options.maxFrameBytes = kMaxFrameBytes;
  // The reader calls this with the core it fills; besides the fields it sets SharedChroma, which
  // normaliseNativeFrames later relies on.
  options.getCriticalDataElem = [&image](DcmCoreState& core) {
    GetCriticalDataElem(core.DataSet.get(), core.TransferSyntax == dicom::kExplicitVRBigEndian,
                        image.Fields, image.report);
    syncCoreGeometry(image);
    core.SharedChroma = dicom::SharesChromaByPairs(dicom::wideToAnsi(image.Fields.Photometric));
  };
  return options;
}

}  // namespace

LoadOutcome loadDicomFile(ImageState& image, const std::string& path, DecodeProgress* progress) {
  std::string message;
  bool pixelDataShort = false;
  // A nonzero return is a failed parse, with the reason in message.
  if (dicom::LoadDicomFile(path, image.Core, parseOptions(image, pixelDataShort), &message) != 0) {
    return failedLoad(image, message);
  }
  return finishDicom(image, progress, pixelDataShort);
}

LoadOutcome LoadDicomBytes(ImageState& image, std::span<const std::uint8_t> bytes,
                           DecodeProgress* progress) {
  // The byte path resets the image first; the path loader leaves that to the reader.
  ResetImage(image);
  std::string message;
  bool pixelDataShort = false;
  if (dicom::ParseDicomFile(bytes, image.Core, parseOptions(image, pixelDataShort), &message) !=
      0) {
    return failedLoad(image, message);
  }
  return finishDicom(image, progress, pixelDataShort);
}

}  // namespace velmora::viewer
