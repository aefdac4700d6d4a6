#pragma once
// A grey test image whose overlay planes lie in the samples' unused bits.

#include <cstdint>
#include <string>

#include "dcm_bytes.h"

namespace velmora::dicom::testing {

// A 16-bit grey image with 12 bits stored from bit 0 and two overlay planes in the samples'
// unused bits: group 6000 in bit 12 (a diagonal stripe pattern that moves from frame to frame)
// and group 6002, without an origin, in bit 15 (the same diagonal on every frame).
struct SampleOverlayImage {
  static constexpr uint16_t kRows = 6;
  static constexpr uint16_t kColumns = 8;
  static bool inPlane(uint16_t group, int frame, int x, int y) {
    return group == 0x6000 ? (x + y + frame) % 3 == 0 : x == y;
  }
  static int stored(int frame, int i) { return 100 + 37 * i + 200 * frame; }
};

inline Bytes sampleOverlayFile(Enc enc, int frames) {
  using O = SampleOverlayImage;
  const bool be = enc == Enc::ExplicitBE;
  Bytes pixels;
  for (int f = 0; f < frames; ++f) {
    for (int y = 0; y < O::kRows; ++y) {
      for (int x = 0; x < O::kColumns; ++x) {
        uint16_t w = uint16_t(O::stored(f, y * O::kColumns + x));
        if (O::inPlane(0x6000, f, x, y)) w |= 1u << 12;
        if (O::inPlane(0x6002, f, x, y)) w |= 1u << 15;
        const Bytes b = u16(w, be);
        pixels.insert(pixels.end(), b.begin(), b.end());
      }
    }
  }
  Bytes body = cat({elem(enc, 0x00080016, "UI", uid("1.2.840.10008.5.1.4.1.1.7")),
                    elem(enc, 0x00080018, "UI", uid("1.2.826.0.1.3680043.2.1143.60")),
                    us(enc, 0x00280002, 1), elem(enc, 0x00280004, "CS", text("MONOCHROME2"))});
  if (frames > 1) body = cat({body, elem(enc, 0x00280008, "IS", text(std::to_string(frames)))});
  return part10(
      enc == Enc::ImplicitLE   ? "1.2.840.10008.1.2"
      : enc == Enc::ExplicitLE ? "1.2.840.10008.1.2.1"
                               : "1.2.840.10008.1.2.2",
      cat({body, us(enc, 0x00280010, O::kRows), us(enc, 0x00280011, O::kColumns),
           us(enc, 0x00280100, 16), us(enc, 0x00280101, 12), us(enc, 0x00280102, 11),
           us(enc, 0x00280103, 0), us(enc, 0x60000010, O::kRows), us(enc, 0x60000011, O::kColumns),
           elem(enc, 0x60000040, "CS", text("G")),
           elem(enc, 0x60000050, "SS", cat({u16(1, be), u16(1, be)})), us(enc, 0x60000100, 16),
           us(enc, 0x60000102, 12), us(enc, 0x60020010, O::kRows), us(enc, 0x60020011, O::kColumns),
           elem(enc, 0x60020040, "CS", text("G")), us(enc, 0x60020100, 16), us(enc, 0x60020102, 15),
           elem(enc, 0x7FE00010, "OW", pixels)}));
}

}  // namespace velmora::dicom::testing
