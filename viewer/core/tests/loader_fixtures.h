/*
 * Builds byte-exact DICOM Part 10 files and scratch files for the loader tests. An ImageSpec
 * describes an image, and imageAttributes turns it into element bytes. nativeFile or
 * encapsulatedFile then adds the pixel data and wraps everything in a Part 10 file, whose transfer
 * syntax UID comes from uidOf or from the caller. ScratchDir gives each test writable paths inside
 * its temporary folder. RecordingProgress stores every DecodeProgress call so tests can check
 * them, and jpeg8 produces compressed fragments through the JPEG codec.
 */
#pragma once
// Byte-built DICOM files and scratch files for the loader tests.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dicom/codec/jpeg_codec.h"
#include "dicom/tests/support/dcm_bytes.h"
#include "temp_dir.h"
#include "viewer/core/frame_loader.h"

namespace velmora::viewer::testing {

using namespace velmora::dicom::testing;

// A fresh folder, removed afterwards, that takes byte-built files.
class ScratchDir {
 public:
  std::string write(const std::string& name, const Bytes& bytes) const {
    const auto file = dir_ / name;
    // The stream is a temporary, so the file is closed at the end of this statement and a caller
    // can read it back as soon as write returns.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return file.string();
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

 private:
  platform::test::TempDir dir_;
};

// Group 0028 attributes of an image, in tag order.
struct ImageSpec {
  uint16_t rows = 2;
  uint16_t columns = 3;
  uint16_t samples = 1;
  uint16_t bitsAllocated = 8;
  uint16_t bitsStored = 8;
  uint16_t pixelRepresentation = 0;
  int highBit = -1;  // (0028,0102); bits stored - 1 when negative
  std::string photometric = "MONOCHROME2";
  std::string frames;  // (0028,0008) text, none when empty
  uint16_t planar = 0;
  std::string windowCenter;
  std::string windowWidth;
  std::string intercept;
  std::string slope;
  std::string modality = "OT";
  std::string pixelSpacing;  // (0028,0030) text, none when empty
  int paddingValue = -1;     // (0028,0120), none when negative
};

// The modality (0008,0060) and patient name (0010,0010) come before group 0028, and each optional
// element is placed at its tag, so the whole block stays in ascending tag order.
inline Bytes imageAttributes(Enc enc, const ImageSpec& s) {
  Bytes out = cat({elem(enc, 0x00080060, "CS", text(s.modality)),
                   elem(enc, 0x00100010, "PN", text("Doe^John")), us(enc, 0x00280002, s.samples),
                   elem(enc, 0x00280004, "CS", text(s.photometric))});
  if (!s.frames.empty()) out = cat({out, elem(enc, 0x00280008, "IS", text(s.frames))});
  // Planar configuration (0028,0006) is written only for three-sample images.
  if (s.samples == 3) out = cat({out, us(enc, 0x00280006, s.planar)});
  out = cat({out, us(enc, 0x00280010, s.rows), us(enc, 0x00280011, s.columns)});
  if (!s.pixelSpacing.empty()) out = cat({out, elem(enc, 0x00280030, "DS", text(s.pixelSpacing))});
  // With highBit at -1 and 12 bits stored, (0028,0102) is written as 11.
  out = cat({out, us(enc, 0x00280100, s.bitsAllocated), us(enc, 0x00280101, s.bitsStored),
             us(enc, 0x00280102, uint16_t(s.highBit < 0 ? s.bitsStored - 1 : s.highBit)),
             us(enc, 0x00280103, s.pixelRepresentation)});
  if (s.paddingValue >= 0) out = cat({out, us(enc, 0x00280120, uint16_t(s.paddingValue))});
  if (!s.windowCenter.empty()) out = cat({out, elem(enc, 0x00281050, "DS", text(s.windowCenter))});
  if (!s.windowWidth.empty()) out = cat({out, elem(enc, 0x00281051, "DS", text(s.windowWidth))});
  if (!s.intercept.empty()) out = cat({out, elem(enc, 0x00281052, "DS", text(s.intercept))});
  if (!s.slope.empty()) out = cat({out, elem(enc, 0x00281053, "DS", text(s.slope))});
  return out;
}

inline const char* uidOf(Enc enc) {
  switch (enc) {
    case Enc::ImplicitLE:
      return "1.2.840.10008.1.2";
    case Enc::ExplicitLE:
      return "1.2.840.10008.1.2.1";
    case Enc::ExplicitBE:
      return "1.2.840.10008.1.2.2";
  }
  // An Enc value outside the three cases gets an empty string.
  return "";
}

// A Part 10 file with native pixel data `pixels` (in the file's byte order already).
inline Bytes nativeFile(Enc enc, const ImageSpec& s, const Bytes& pixels) {
  // Pixel data takes OW for 16-bit allocation and OB for anything else.
  const char* vr = s.bitsAllocated == 16 ? "OW" : "OB";
  return part10(uidOf(enc), cat({imageAttributes(enc, s), elem(enc, 0x7FE00010, vr, pixels)}));
}

// A Part 10 file with encapsulated pixel data: an empty offset table, then one fragment per frame.
inline Bytes encapsulatedFile(const std::string& uid, const ImageSpec& s,
                              const std::vector<Bytes>& fragments) {
  Bytes items = definedItem(Enc::ExplicitLE, {});
  for (const Bytes& f : fragments) {
    Bytes even = f;
    // An odd-length fragment gets one zero byte of padding, so a 7-byte fragment is stored as an
    // 8-byte item.
    if (even.size() % 2) even.push_back(0);
    items = cat({items, definedItem(Enc::ExplicitLE, even)});
  }
  // Whatever uid is passed, the bytes are Explicit VR Little Endian. Pixel data has undefined
  // length and ends with a sequence delimiter after its items.
  return part10(uid, cat({imageAttributes(Enc::ExplicitLE, s),
                          header(Enc::ExplicitLE, 0x7FE00010, "OB", kUndef), items,
                          seqDelim(Enc::ExplicitLE)}));
}

// Records the progress window's calls.
class RecordingProgress : public DecodeProgress {
 public:
  // Counts open calls and keeps only the last frame count and caption.
  void open(int frameCount, const std::string& caption) override {
    ++opened;
    maximum = frameCount;
    this->caption = caption;
  }
  void position(int frame) override { positions.push_back(frame); }
  void close() override { ++closed; }

  int opened = 0;
  int closed = 0;
  int maximum = 0;
  std::string caption;
  std::vector<int> positions;
};

// An 8-bit baseline JPEG stream of grey or interleaved RGB samples.
inline Bytes jpeg8(const Bytes& samples, int width, int height, bool rgb, int quality) {
  Bytes out;
  dicom::SetJpegImage8(width, height, samples);
  // EXPECT_TRUE rather than ASSERT_TRUE: a failed compression is recorded, but out is still
  // returned and may be empty. CompressJpeg8 takes no samples, so it encodes the image given to
  // SetJpegImage8 just before.
  EXPECT_TRUE(
      dicom::CompressJpeg8(out, quality, true,
                           rgb ? dicom::JpegColourSpace::Rgb : dicom::JpegColourSpace::Grayscale,
                           rgb ? 3 : 1)
          .ok());
  return out;
}

}  // namespace velmora::viewer::testing
