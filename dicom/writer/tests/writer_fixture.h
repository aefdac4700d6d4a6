#pragma once
// Small images for the writer's tests: a data set built as file bytes in a chosen encoding and
// loaded through the reader, so that the writer sees exactly what a loaded file gives it.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dcm_bytes.h"
#include "dicom/codec/dicom_rle.h"
#include "dicom/codec/jpeg_codec.h"
#include "dicom/writer/dcm_writer.h"
#include "loaded_image.h"
#include "sample_overlay_file.h"

namespace velmora::dicom::testing {

// Ybr422: three samples whose chroma each two pixels of a row share (YBR_FULL_422).
enum class Kind { Gray8, Gray16, Rgb8, Ybr422 };

struct ImageSpec {
  const char* name;
  Kind kind;
  int frames;
  uint16_t rows = 6;
  uint16_t columns = 5;
};

inline int bitsAllocated(Kind k) { return k == Kind::Gray16 ? 16 : 8; }
inline int samples(Kind k) { return k == Kind::Rgb8 || k == Kind::Ybr422 ? 3 : 1; }
inline size_t frameBytes(const ImageSpec& s) {
  return size_t{s.rows} * s.columns * samples(s.kind) * (bitsAllocated(s.kind) / 8);
}

// Frames in memory form (little endian, interleaved): smooth gradients with a flat run at the
// left edge, so RLE meets runs and literals and JPEG stays close.
inline std::vector<Bytes> makeFrames(const ImageSpec& s) {
  std::vector<Bytes> frames;
  for (int f = 0; f < s.frames; ++f) {
    Bytes frame;
    for (int y = 0; y < s.rows; ++y) {
      for (int x = 0; x < s.columns; ++x) {
        const int v = x < 2 ? 40 + 10 * f : 40 + 10 * f + 6 * x + 4 * y;
        if (s.kind == Kind::Gray16) {
          const int w = v * 13;  // within 12 bits stored
          frame.push_back(uint8_t(w));
          frame.push_back(uint8_t(w >> 8));
        } else if (s.kind == Kind::Rgb8) {
          frame.push_back(uint8_t(v));
          frame.push_back(uint8_t(v + 30));
          frame.push_back(uint8_t(200 - v));
        } else if (s.kind == Kind::Ybr422) {
          const int pair = x / 2;
          frame.push_back(uint8_t(v));
          frame.push_back(uint8_t(60 + 9 * pair + 3 * y + f));
          frame.push_back(uint8_t(190 - 7 * pair - 2 * y - f));
        } else {
          frame.push_back(uint8_t(v));
        }
      }
    }
    frames.push_back(std::move(frame));
  }
  return frames;
}

// The frames as the file carries them in `enc`: 16-bit big endian, RGB planar when asked, shared
// chroma as Y1 Y2 Cb Cr.
inline Bytes filePixels(const ImageSpec& s, const std::vector<Bytes>& frames, Enc enc,
                        bool planar) {
  Bytes out;
  for (const Bytes& f : frames) {
    if (s.kind == Kind::Gray16 && enc == Enc::ExplicitBE) {
      for (size_t i = 0; i < f.size(); i += 2) out.insert(out.end(), {f[i + 1], f[i]});
    } else if (s.kind == Kind::Ybr422) {
      for (size_t i = 0; i + 6 <= f.size(); i += 6)
        out.insert(out.end(), {f[i], f[i + 3], f[i + 1], f[i + 2]});
    } else if (s.kind == Kind::Rgb8 && planar) {
      for (int c = 0; c < 3; ++c)
        for (size_t i = c; i < f.size(); i += 3) out.push_back(f[i]);
    } else {
      out.insert(out.end(), f.begin(), f.end());
    }
  }
  return out;
}

// The data set of a test image up to its pixel data element, in `enc`, with a referenced-image
// sequence of two items (defined lengths when `definedSequences`).
inline Bytes imageAttributes(const ImageSpec& s, Enc enc, bool definedSequences,
                             bool planar = false) {
  auto item = [&](const char* instance) {
    const Bytes content = cat({elem(enc, 0x00081150, "UI", uid("1.2.840.10008.5.1.4.1.1.7")),
                               elem(enc, 0x00081155, "UI", uid(instance))});
    return definedSequences ? definedItem(enc, content) : undefinedItem(enc, content);
  };
  const Bytes items = cat({item("1.2.3.4"), item("1.2.3.5")});
  Bytes out = cat({
      elem(enc, 0x00080016, "UI", uid("1.2.840.10008.5.1.4.1.1.7")),
      elem(enc, 0x00080018, "UI", uid("1.2.826.0.1.3680043.2.1143.7")),
      definedSequences ? definedSeq(enc, 0x00081140, items) : undefinedSeq(enc, 0x00081140, items),
      elem(enc, 0x00100010, "PN", text("Doe^Jane")),
      elem(enc, 0x00100020, "LO", text("P-1")),
      us(enc, 0x00280002, uint16_t(samples(s.kind))),
      elem(enc, 0x00280004, "CS",
           text(s.kind == Kind::Rgb8     ? "RGB"
                : s.kind == Kind::Ybr422 ? "YBR_FULL_422"
                                         : "MONOCHROME2")),
  });
  if (samples(s.kind) == 3) out = cat({out, us(enc, 0x00280006, planar ? 1 : 0)});
  if (s.frames > 1) out = cat({out, elem(enc, 0x00280008, "IS", text(std::to_string(s.frames)))});
  const int bits = bitsAllocated(s.kind);
  return cat({out, us(enc, 0x00280010, s.rows), us(enc, 0x00280011, s.columns),
              us(enc, 0x00280100, uint16_t(bits)),
              us(enc, 0x00280101, uint16_t(bits == 16 ? 12 : 8)),
              us(enc, 0x00280102, uint16_t(bits == 16 ? 11 : 7)), us(enc, 0x00280103, 0)});
}

inline Enc encOf(int code) {
  return code == 1 ? Enc::ImplicitLE : code == 3 ? Enc::ExplicitBE : Enc::ExplicitLE;
}

inline const char* uidOf(Enc enc) {
  return enc == Enc::ImplicitLE   ? "1.2.840.10008.1.2"
         : enc == Enc::ExplicitLE ? "1.2.840.10008.1.2.1"
                                  : "1.2.840.10008.1.2.2";
}

// A native Part 10 file of the image.
inline Bytes nativeFile(const ImageSpec& s, Enc enc, bool definedSequences = true,
                        bool planar = false) {
  const Bytes pixels = filePixels(s, makeFrames(s), enc, planar);
  const Bytes body = cat(
      {imageAttributes(s, enc, definedSequences, planar),
       header(enc, 0x7FE00010, bitsAllocated(s.kind) == 16 ? "OW" : "OB", uint32_t(pixels.size())),
       pixels});
  return part10(uidOf(enc), body);
}

// An encapsulated Part 10 file: each frame compressed as `code` (4, 5 or 522) in one fragment.
inline Bytes encapsulatedFile(const ImageSpec& s, int code) {
  Bytes fragments = item(Enc::ExplicitLE, 0);
  for (const Bytes& f : makeFrames(s)) {
    std::vector<uint8_t> stream;
    if (code == 522) {
      EXPECT_TRUE(
          EncodeRle(f, stream, s.columns, bitsAllocated(s.kind) * samples(s.kind), s.rows).ok());
    } else if (code == 4) {
      SetJpegImage8(s.columns, s.rows, f);
      EXPECT_TRUE(
          CompressJpeg8(stream, 90, true,
                        samples(s.kind) == 3 ? JpegColourSpace::Rgb : JpegColourSpace::Grayscale,
                        samples(s.kind))
              .ok());
    } else {
      SetJpegImage12(s.columns, s.rows, f, 12);
      EXPECT_TRUE(CompressJpeg12(stream, 90, true).ok());
    }
    if (stream.size() % 2) stream.push_back(0);
    fragments = cat({fragments, item(Enc::ExplicitLE, uint32_t(stream.size())), stream});
  }
  const char* uid = code == 522 ? "1.2.840.10008.1.2.5"
                    : code == 4 ? "1.2.840.10008.1.2.4.50"
                                : "1.2.840.10008.1.2.4.51";
  const Bytes body = cat({imageAttributes(s, Enc::ExplicitLE, true),
                          header(Enc::ExplicitLE, 0x7FE00010, "OB", kUndef), fragments,
                          seqDelim(Enc::ExplicitLE)});
  return part10(uid, body);
}

// Data sets that load but once made the writer crash or write a file that does not load again:
// none of them may do either in any target syntax.
struct AwkwardDataSet {
  const char* name;
  Bytes file;
  bool hasPixelData;
};

inline std::vector<AwkwardDataSet> awkwardDataSets() {
  const Enc le = Enc::ExplicitLE;
  const Bytes gray8x2 = [] {
    Bytes px;
    for (int i = 0; i < 2 * 4 * 3; ++i) px.push_back(uint8_t(10 * i));
    return px;
  }();
  auto pixelHeader = [&](const Bytes& tail) {
    return cat({us(le, 0x00280100, 8), us(le, 0x00280101, 8), us(le, 0x00280102, 7),
                us(le, 0x00280103, 0), header(le, 0x7FE00010, "OB", uint32_t(tail.size())), tail});
  };
  const Bytes sc = elem(le, 0x00080016, "UI", uid("1.2.840.10008.5.1.4.1.1.7"));
  const Bytes planItem =
      cat({elem(le, 0x300A0012, "IS", text("1")), elem(le, 0x300A00B2, "SH", text("LINAC-1"))});
  return {
      {"PatientNameOnly",
       part10("1.2.840.10008.1.2.1", elem(le, 0x00100010, "PN", text("Doe^Jane"))), false},
      {"RtPlan",
       part10("1.2.840.10008.1.2",
              cat({elem(Enc::ImplicitLE, 0x00080016, "UI", uid("1.2.840.10008.5.1.4.1.1.481.5")),
                   elem(Enc::ImplicitLE, 0x00100010, "PN", text("Doe^Jane")),
                   definedSeq(Enc::ImplicitLE, 0x300A00B0,
                              definedItem(Enc::ImplicitLE, cat({elem(Enc::ImplicitLE, 0x300A00B2,
                                                                     "SH", text("LINAC-1"))})))})),
       false},
      {"StructuredReport",
       part10("1.2.840.10008.1.2.1",
              cat({elem(le, 0x00080016, "UI", uid("1.2.840.10008.5.1.4.1.1.88.11")),
                   elem(le, 0x0040A040, "CS", text("CONTAINER")),
                   undefinedSeq(le, 0x0040A730, undefinedItem(le, planItem))})),
       false},
      // (0028,0008) after (0028,0010): written once.
      {"NumberOfFramesAfterRows",
       part10("1.2.840.10008.1.2.1",
              cat({sc, us(le, 0x00280002, 1), elem(le, 0x00280004, "CS", text("MONOCHROME2")),
                   us(le, 0x00280010, 4), elem(le, 0x00280008, "IS", text("2")),
                   us(le, 0x00280011, 3), pixelHeader(gray8x2)})),
       true},
      // (0028,0002) twice, the second as CS: implicit VR would read it back as a US of 0x2031.
      {"SamplesPerPixelTwiceOnceAsCS",
       part10(
           "1.2.840.10008.1.2.1",
           cat({sc, us(le, 0x00280002, 1), elem(le, 0x00280002, "CS", text("1")),
                elem(le, 0x00280004, "CS", text("MONOCHROME2")), us(le, 0x00280010, 4),
                us(le, 0x00280011, 3), pixelHeader(Bytes(gray8x2.begin(), gray8x2.begin() + 12))})),
       true},
      // A VR no dictionary has, on a private element whose value begins like an item but is no
      // whole sequence: implicit VR reads it back as its bytes.
      {"IllegalVRValueLikeAnItem",
       part10(
           "1.2.840.10008.1.2.1",
           cat({sc, elem(le, 0x00090010, "LO", text("ACME")),
                elem(le, 0x00091010, "ZZ", Bytes{0xFE, 0xFF, 0x00, 0xE0, 0xFF, 0xFF, 0xFF, 0xFF}),
                us(le, 0x00280002, 1), elem(le, 0x00280004, "CS", text("MONOCHROME2")),
                us(le, 0x00280010, 4), us(le, 0x00280011, 3),
                pixelHeader(Bytes(gray8x2.begin(), gray8x2.begin() + 12))})),
       true},
      // A private creator in an implicit file: LO once its VR is written.
      {"PrivateCreatorFromImplicit",
       part10("1.2.840.10008.1.2", cat({elem(Enc::ImplicitLE, 0x00100010, "PN", text("Doe^Jane")),
                                        elem(Enc::ImplicitLE, 0x00290010, "LO", text("ACME 1.1")),
                                        elem(Enc::ImplicitLE, 0x00291001, "LO", text("value"))})),
       false},
  };
}

// Files whose saves once loaded wrong.

// A 16-bit image with 12 bits stored from bit 4 (High Bit 15) and its four low bits set; `stored`
// receives the stored values.
inline Bytes highBitFile(std::vector<int>& stored, uint16_t highBit = 15) {
  const Enc le = Enc::ExplicitLE;
  constexpr uint16_t kRows = 8, kColumns = 8;
  Bytes pixels;
  stored.clear();
  for (int i = 0; i < kRows * kColumns; ++i) {
    const int v = 100 + 57 * i;  // within 12 bits
    stored.push_back(v);
    const uint16_t word = uint16_t(v << (highBit - 11)) | 0x000F;
    pixels.push_back(uint8_t(word));
    pixels.push_back(uint8_t(word >> 8));
  }
  return part10("1.2.840.10008.1.2.1",
                cat({elem(le, 0x00080016, "UI", uid("1.2.840.10008.5.1.4.1.1.7")),
                     elem(le, 0x00080018, "UI", uid("1.2.3.4.5")), us(le, 0x00280002, 1),
                     elem(le, 0x00280004, "CS", text("MONOCHROME2")), us(le, 0x00280010, kRows),
                     us(le, 0x00280011, kColumns), us(le, 0x00280100, 16), us(le, 0x00280101, 12),
                     us(le, 0x00280102, highBit), us(le, 0x00280103, 0),
                     elem(le, 0x7FE00010, "OW", pixels)}));
}

// An 8-bit image followed, after its pixel data, by a second copy of 21 of its elements, one of
// them (0028,0100) with a VR no dictionary has.
inline Bytes duplicatesAfterPixelDataFile() {
  const Enc le = Enc::ExplicitLE;
  Bytes pixels;
  for (int i = 0; i < 4 * 4; ++i) pixels.push_back(uint8_t(7 * i));
  const Bytes head =
      cat({elem(le, 0x00080016, "UI", uid("1.2.840.10008.5.1.4.1.1.7")),
           elem(le, 0x00080018, "UI", uid("1.2.3.4.6")),
           elem(le, 0x00080020, "DA", text("20240101")), elem(le, 0x00080030, "TM", text("101010")),
           elem(le, 0x00080050, "SH", text("A1")), elem(le, 0x00080060, "CS", text("OT")),
           elem(le, 0x00080070, "LO", text("Maker")), elem(le, 0x00100010, "PN", text("Doe^Jane")),
           elem(le, 0x00100020, "LO", text("P-1")), elem(le, 0x00100030, "DA", text("19700101")),
           elem(le, 0x00100040, "CS", text("F")), elem(le, 0x0020000D, "UI", uid("1.2.3.7")),
           elem(le, 0x0020000E, "UI", uid("1.2.3.8")), elem(le, 0x00200013, "IS", text("1")),
           us(le, 0x00280002, 1), elem(le, 0x00280004, "CS", text("MONOCHROME2")),
           us(le, 0x00280010, 4), us(le, 0x00280011, 4)});
  const Bytes bits = cat({us(le, 0x00280101, 8), us(le, 0x00280102, 7), us(le, 0x00280103, 0)});
  // The second copies: the same values, but Bits Allocated as "ZZ" with the bytes of 16.
  const Bytes copies = cat({head, elem(le, 0x00280100, "ZZ", Bytes{0x10, 0x00}), bits});
  return part10("1.2.840.10008.1.2.1", cat({head, us(le, 0x00280100, 8), bits,
                                            elem(le, 0x7FE00010, "OB", pixels), copies}));
}

// A one-frame grey image of `values` (row by row) in `bits` allocated with `stored` bits from bit
// 0, signed or not, and with `geometry` (orientation, position, spacing...) and `more` group 0028
// elements after Pixel Representation, each already encoded in explicit VR little endian.
struct GreyImage {
  int bits = 16;
  int stored = 12;
  bool isSigned = false;
  uint16_t rows = 16;
  uint16_t columns = 16;
  std::vector<int> values;
  Bytes geometry;  // group 0020 elements
  Bytes more;      // group 0028 elements after (0028,0103)
};

inline constexpr const char* kGreySourceUID = "1.2.826.0.1.3680043.2.1143.57";

inline Bytes greyImageFile(const GreyImage& g) {
  const Enc le = Enc::ExplicitLE;
  Bytes pixels;
  for (int v : g.values) {
    // Signed values sign-extended over the whole sample, as scanners write them.
    const auto word = static_cast<uint16_t>(g.isSigned ? v : v & ((1 << g.stored) - 1));
    pixels.push_back(uint8_t(word));
    if (g.bits == 16) pixels.push_back(uint8_t(word >> 8));
  }
  return part10(
      "1.2.840.10008.1.2.1",
      cat({elem(le, 0x00080008, "CS", text("ORIGINAL\\PRIMARY\\AXIAL")),
           elem(le, 0x00080016, "UI", uid("1.2.840.10008.5.1.4.1.1.2")),
           elem(le, 0x00080018, "UI", uid(kGreySourceUID)), g.geometry, us(le, 0x00280002, 1),
           elem(le, 0x00280004, "CS", text("MONOCHROME2")), us(le, 0x00280010, g.rows),
           us(le, 0x00280011, g.columns), us(le, 0x00280100, uint16_t(g.bits)),
           us(le, 0x00280101, uint16_t(g.stored)), us(le, 0x00280102, uint16_t(g.stored - 1)),
           us(le, 0x00280103, g.isSigned ? 1 : 0), g.more,
           elem(le, 0x7FE00010, g.bits == 16 ? "OW" : "OB", pixels)}));
}

// Values from `lowest` to `highest`: the left half at `highest` (a saturated white area), a block
// at `lowest` inside it, a ramp on the right: hard edges at both ends of the range.
inline std::vector<int> saturatedValues(int lowest, int highest, int rows = 16, int columns = 16) {
  std::vector<int> values;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      if (x >= 2 && x < 6 && y >= 4 && y < 10) {
        values.push_back(lowest);
      } else if (x < columns / 2) {
        values.push_back(highest);
      } else {
        values.push_back(lowest + (highest - lowest) * (x - columns / 2) / (columns / 2));
      }
    }
  }
  return values;
}

// A grey image over the whole range of its stored values (saturatedValues).
struct SaturatedImage {
  GreyImage image;
  int lowest = 0;
  int highest = 0;
};
inline SaturatedImage saturatedImage(int bits, int stored, bool isSigned) {
  SaturatedImage s;
  s.image.bits = bits;
  s.image.stored = stored;
  s.image.isSigned = isSigned;
  s.lowest = isSigned ? -(1 << (stored - 1)) : 0;
  s.highest = isSigned ? (1 << (stored - 1)) - 1 : (1 << stored) - 1;
  s.image.values = saturatedValues(s.lowest, s.highest);
  return s;
}

// A 4 x 4 8-bit image whose second element is a private creator, in `enc`.
inline Bytes privateCreatorSecondFile(Enc enc) {
  Bytes pixels;
  for (int i = 0; i < 4 * 4; ++i) pixels.push_back(uint8_t(11 * i + 3));
  const char* uidOfEnc = enc == Enc::ImplicitLE   ? "1.2.840.10008.1.2"
                         : enc == Enc::ExplicitLE ? "1.2.840.10008.1.2.1"
                                                  : "1.2.840.10008.1.2.2";
  return part10(
      uidOfEnc,
      cat({elem(enc, 0x00080016, "UI", uid("1.2.840.10008.5.1.4.1.1.7")),
           elem(enc, 0x00090010, "LO", text("ACME 1.1")),
           elem(enc, 0x00091001, "LO", text("private value")), us(enc, 0x00280002, 1),
           elem(enc, 0x00280004, "CS", text("MONOCHROME2")), us(enc, 0x00280010, 4),
           us(enc, 0x00280011, 4), us(enc, 0x00280100, 8), us(enc, 0x00280101, 8),
           us(enc, 0x00280102, 7), us(enc, 0x00280103, 0), elem(enc, 0x7FE00010, "OB", pixels)}));
}

// A 4 x 4 16-bit image in implicit VR, signed (values from -1000) or not (from 1000), with
// attributes that are US or SS by Pixel Representation at the top level and inside a VOI LUT
// and a real world value mapping sequence: each holds the lowest value, or the lowest + 1500
// ((0028,0107), (0040,9211)); the LUT descriptor holds it second. An unsigned icon image follows,
// whose (0028,0106) holds 5.
inline constexpr uint32_t kPixelValueAttributeTags[] = {
    0x00280106, 0x00280107, 0x00280120, 0x00283002, 0x00409211, 0x00409216, 0x00603004};

inline Bytes pixelValueAttributesFile(bool isSigned) {
  const Enc im = Enc::ImplicitLE;
  Bytes pixels;
  for (int i = 0; i < 16; ++i) {
    const Bytes b = u16(uint16_t(int16_t(isSigned ? -1000 + 100 * i : 1000 + 100 * i)));
    pixels.insert(pixels.end(), b.begin(), b.end());
  }
  const uint16_t low = uint16_t(int16_t(isSigned ? -1000 : 1000));
  const Bytes voi = definedItem(
      im, cat({elem(im, 0x00283002, "US", cat({u16(4), u16(low), u16(16)})),
               elem(im, 0x00283006, "US", cat({u16(0), u16(100), u16(200), u16(300)}))}));
  const Bytes realWorld =
      definedItem(im, cat({us(im, 0x00409211, uint16_t(low + 1500)), us(im, 0x00409216, low)}));
  // An unsigned 2 x 2 icon image whose smallest pixel value is 5.
  const Bytes icon =
      definedItem(im, cat({us(im, 0x00280002, 1), elem(im, 0x00280004, "CS", text("MONOCHROME2")),
                           us(im, 0x00280010, 2), us(im, 0x00280011, 2), us(im, 0x00280100, 8),
                           us(im, 0x00280101, 8), us(im, 0x00280102, 7), us(im, 0x00280103, 0),
                           us(im, 0x00280106, 5), elem(im, 0x7FE00010, "OB", Bytes{5, 6, 7, 8})}));
  return part10("1.2.840.10008.1.2",
                cat({elem(im, 0x00080016, "UI", uid("1.2.840.10008.5.1.4.1.1.2")),
                     elem(im, 0x00080018, "UI", uid("1.2.3.56")), us(im, 0x00280002, 1),
                     elem(im, 0x00280004, "CS", text("MONOCHROME2")), us(im, 0x00280010, 4),
                     us(im, 0x00280011, 4), us(im, 0x00280100, 16), us(im, 0x00280101, 16),
                     us(im, 0x00280102, 15), us(im, 0x00280103, isSigned ? 1 : 0),
                     us(im, 0x00280106, low), us(im, 0x00280107, uint16_t(low + 1500)),
                     us(im, 0x00280120, low), definedSeq(im, 0x00283010, voi),
                     definedSeq(im, 0x00409096, realWorld), us(im, 0x00603004, low),
                     definedSeq(im, 0x00880200, icon), elem(im, 0x7FE00010, "OW", pixels)}));
}

inline LoadedImage load(const Bytes& file) {
  LoadedImage image;
  std::string message;
  EXPECT_TRUE(LoadImageForSave(file, image, &message)) << message;
  return image;
}

inline Bytes encode(const LoadedImage& image, const SaveAsDicomArgs& args,
                    std::string* message = nullptr) {
  std::string why;
  auto bytes = EncodeDicomFile(image.saveSource(), args, &why);
  if (message) *message = why;
  return bytes ? *bytes : Bytes{};
}

inline SaveAsDicomArgs saveArgs(int target, bool meta = true, bool groupLengths = false,
                                bool current = false) {
  SaveAsDicomArgs a;
  a.TranSynIndex = target;
  a.IncludeFileMeta = meta;
  a.IncludeGroupLengths = groupLengths;
  a.IsCurrentFrame = current;
  return a;
}

// The value of the first element `tag` (any level), little endian, or nullptr.
inline const TDcmElem* findElem(const TDcmDataSet& ds, uint32_t tag) {
  for (const TDcmElem& e : ds.ElemList)
    if (e.Tag == tag) return &e;
  return nullptr;
}

// Equal bytes, or where they first differ.
inline ::testing::AssertionResult sameBytes(const Bytes& actual, const Bytes& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  size_t i = 0;
  while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
  auto hex = [&](const Bytes& b) {
    std::string out;
    char buf[4];
    for (size_t j = i; j < b.size() && j < i + 16; ++j) {
      std::snprintf(buf, sizeof buf, "%02x ", b[j]);
      out += buf;
    }
    return out;
  };
  return ::testing::AssertionFailure()
         << "sizes " << actual.size() << " and " << expected.size() << ", first difference at " << i
         << ": " << hex(actual) << "vs " << hex(expected);
}

inline uint32_t u32At(const Bytes& b, size_t at, bool be = false) {
  return be ? uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 |
                  b[at + 3]
            : uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                  uint32_t(b[at + 3]) << 24;
}

// Seeded random data sets: every VR class, nested sequences.
struct RandomVR {
  const char* vr;
  int unit;  // bytes per number; 1 for text and bytes
};

inline constexpr RandomVR kRandomVRs[] = {
    {"US", 2}, {"SS", 2}, {"UL", 4}, {"SL", 4}, {"FL", 4}, {"FD", 8}, {"AT", 4}, {"OB", 1},
    {"OW", 2}, {"UN", 1}, {"LO", 1}, {"SH", 1}, {"UI", 1}, {"DS", 1}, {"UT", 1}, {"OF", 4}};

class RandomDataSet {
 public:
  explicit RandomDataSet(uint32_t seed) : state_(seed) {}

  // Elements of private groups (the dictionary knows none of them, so implicit VR reads UN) with
  // sorted tags, sequences nested up to three deep.
  void fill(std::vector<TDcmElem>& out, int level, int depth) {
    const int count = 1 + int(next() % 6);
    uint16_t group = uint16_t(0x0009 + 2 * (next() % 4));
    uint16_t element = 0x1000;
    for (int i = 0; i < count; ++i) {
      if (next() % 3 == 0) group = uint16_t(group + 2);
      element = uint16_t(element + 1 + next() % 16);
      const uint32_t tag = PackTag(group, element);
      if (depth < 3 && next() % 5 == 0) {
        out.push_back(TDcmElem{tag, "SQ", kUndefinedLength, {}, level, 0});
        const int items = int(next() % 3);
        for (int k = 0; k < items; ++k) {
          out.push_back(TDcmElem{kItemTag, "", kUndefinedLength, {}, level + 1, 0});
          if (next() % 4) fill(out, level + 2, depth + 1);
          out.push_back(TDcmElem{kItemDelimitationTag, "", 0, {}, level + 2, 0});
        }
        out.push_back(TDcmElem{kSequenceDelimitationTag, "", 0, {}, level + 1, 0});
        continue;
      }
      const RandomVR& vr = kRandomVRs[next() % std::size(kRandomVRs)];
      const size_t numbers = next() % 5;
      Bytes value(numbers * size_t(vr.unit == 1 ? 2 : vr.unit));
      for (uint8_t& b : value)
        b = uint8_t(vr.unit == 1 && IsTextVR(vr.vr) ? 'A' + next() % 26 : next());
      // Keep clear of values an implicit reader would take for a sequence.
      if (value.size() >= 2 && value[0] == 0xFE && value[1] == 0xFF) value[0] = 0;
      out.push_back(TDcmElem{tag, vr.vr, int32_t(value.size()), std::move(value), level, 0});
    }
  }

 private:
  uint32_t next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }
  uint32_t state_;
};

}  // namespace velmora::dicom::testing
