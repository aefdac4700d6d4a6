/*
 * Loads a DICOM file into a LoadedImage the way the writer tests need it. LoadImageForSave resets
 * the image, parses the bytes into its core state and reads the image attributes. It then either
 * normalises native frames in place or decodes each encapsulated fragment into the frame list, and
 * allFramesDecoded records whether every frame arrived. saveSource then hands the core state and
 * attribute fields to the writer as a SaveSource whose pointers refer into the image, so the image
 * must outlive it.
 */
#include "loaded_image.h"

#include <algorithm>

#include "dicom/codec/dicom_rle.h"
#include "dicom/codec/jpeg_codec.h"
#include "dicom/core/dcm_tags.h"
#include "dicom/core/image_attribute_values.h"
#include "dicom/core/transfer_syntax.h"
#include "dicom/io/dcm_reader.h"

namespace velmora::dicom {

namespace {

// As the viewer reads them, by the one rule every reader and writer follows.
void readAttributes(LoadedImage& image) {
  // The image's current HighBit and BitsStored are passed in as starting values. Whatever
  // ReadImageAttributeValues leaves in v is copied back below.
  ImageAttributeValues v;
  v.HighBit = image.HighBit;
  v.BitsStored = image.BitsStored;
  ReadImageAttributeValues(*image.core.DataSet, image.core.TransferSyntax == kExplicitVRBigEndian,
                           v);
  // A missing Photometric Interpretation becomes an empty string, which the colour-space choice
  // below treats as neither RGB nor YBR.
  image.Photometric = v.Photometric.value_or("");
  image.PlanarConfiguration = v.PlanarConfiguration;
  image.BitsStored = v.BitsStored;
  image.HighBit = v.HighBit;
  image.PixelRepresentation = v.PixelRepresentation;
}

// Native frames as the loader keeps them: little-endian samples, RGB interleaved.
void normalizeNativeFrames(LoadedImage& image) {
  DcmCoreState& core = image.core;
  FramesToLittleEndian(core);
  for (auto& frame : core.FrameList) {
    // Only 8-bit three-sample planar frames are rearranged. For two pixels, R1 R2 G1 G2 B1 B2
    // becomes R1 G1 B1 R2 G2 B2.
    if (core.SamplesPerPixel == 3 && core.BitsAllocated == 8 && image.PlanarConfiguration == 1) {
      const size_t pixels = frame.size() / 3;
      FrameBytes interleaved(frame.size());
      for (size_t i = 0; i < pixels; ++i) {
        interleaved[3 * i] = frame[i];
        interleaved[3 * i + 1] = frame[pixels + i];
        interleaved[3 * i + 2] = frame[2 * pixels + i];
      }
      frame = std::move(interleaved);
    }
  }
}

// Frame n (from 1) of encapsulated pixel data is the fragment n places after the offset table.
void decodeEncapsulatedFrames(LoadedImage& image) {
  DcmCoreState& core = image.core;
  const auto& list = core.DataSet->ElemList;
  const auto pixel = std::find_if(list.begin(), list.end(), [](const TDcmElem& e) {
    return e.Tag == kPixelDataTag && e.ElemLevel == 0;
  });
  const int code = core.TransferSyntax;
  const int bits = core.BitsAllocated;
  const int spp = core.SamplesPerPixel;
  const bool layoutOk = (bits == 8 && (spp == 1 || spp == 3)) || (bits == 16 && spp == 1);
  // No level-0 Pixel Data, a layout other than 8-bit grey or colour or 16-bit grey, or a zero
  // dimension all leave the frame list empty and allFramesDecoded false.
  if (pixel == list.end() || !layoutOk || core.Rows == 0 || core.Columns == 0) return;
  // How a colour stream without JFIF or Adobe marker is coded, from the photometric interpretation.
  const JpegColourSpace codedColourSpace = image.Photometric == "RGB" ? JpegColourSpace::Rgb
                                           : image.Photometric.rfind("YBR", 0) == 0
                                               ? JpegColourSpace::YCbCr
                                               : JpegColourSpace::Unknown;
  // The decoders fill a buffer of this size. For example, 4 rows by 4 columns of one 16-bit sample
  // give 32 bytes.
  const size_t frameSize = size_t{core.Rows} * core.Columns * spp * (bits / 8);
  // A NumberOfFrames of 0 still counts as one frame.
  const int count = std::max(core.NumberOfFrames, 1);
  for (int n = 1; n <= count; ++n) {
    // pixel + 1 is the offset-table item, so frame 1 is the element at pixel + 2.
    const auto at = pixel + 1 + n;
    // Running out of items stops decoding and keeps only the frames already decoded.
    if (at >= list.end() || at->Tag != kItemTag) return;
    std::vector<uint8_t> frame(frameSize, 0);
    // A transfer syntax other than RLE or the two JPEG codes keeps this failure, which ends the
    // loop at frame 1.
    CodecStatus status = CodecStatus::failure("not decoded");
    if (code == kRleLossless) {
      status = DecodeRle(at->VF, frame, core.Columns, bits * spp, core.Rows);
    } else if (code == kJpegBaseline || code == kJpegExtended) {
      status = bits == 16
                   ? DecodeJpeg12(at->VF, frame)
                   : DecodeJpeg8(at->VF, frame,
                                 spp == 3 ? JpegColourSpace::Rgb : JpegColourSpace::Grayscale,
                                 codedColourSpace);
    }
    // The first failed frame ends decoding. Earlier frames stay in the list, but allFramesDecoded
    // stays false.
    if (!status) return;
    core.FrameList.push_back(ToFrameBytes(frame));
  }
  image.allFramesDecoded = true;
}

}  // namespace

// Sizes and attributes are copied by value, while DataSet, FileMeta and FrameList are pointers
// into this image.
SaveSource LoadedImage::saveSource() const {
  SaveSource s;
  s.DataSet = core.DataSet.get();
  s.FileMeta = &core.FileMeta;
  s.TransferSyntax = core.TransferSyntax;
  s.Rows = core.Rows;
  s.Columns = core.Columns;
  s.SamplesPerPixel = core.SamplesPerPixel;
  s.BitsAllocated = core.BitsAllocated;
  s.BitsStored = BitsStored;
  s.HighBit = HighBit;
  s.PixelRepresentation = PixelRepresentation;
  s.NumberOfFrames = core.NumberOfFrames;
  s.CurrentFrame = CurrentFrame;
  s.Photometric = Photometric;
  s.FrameList = &core.FrameList;
  s.NewInstanceUID = NewInstanceUID;
  return s;
}

bool LoadImageForSave(ByteSpan bytes, LoadedImage& image, std::string* message) {
  // Resetting first means a failed parse returns an empty image rather than leftovers from an
  // earlier load.
  image = LoadedImage{};
  if (ParseDicomFile(bytes, image.core, {}, message) != 0) return false;
  readAttributes(image);
  // Native frames are already complete once normalised, so they count as all decoded without
  // checking the frame count.
  if (IsNativeTransferSyntax(image.core.TransferSyntax)) {
    normalizeNativeFrames(image);
    image.allFramesDecoded = true;
  } else {
    decodeEncapsulatedFrames(image);
  }
  return true;
}

}  // namespace velmora::dicom
