#pragma once
// A 16-bit image whose every pixel has its own value, with an oblique orientation, a position and
// pixels that are not square: after a turn or a mirror each saved pixel can be found in the
// source by its value and their patient positions compared.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dicom/tests/support/dcm_bytes.h"

namespace velmora::viewer::testing {

using namespace velmora::dicom::testing;

inline constexpr uint16_t kGeometryRows = 4;
inline constexpr uint16_t kGeometryColumns = 5;
inline constexpr const char* kGeometrySourceUID = "1.2.826.0.1.3680043.2.1143.58";

// Pixel (column, row) holds row * columns + column + 1.
inline Bytes geometryFile(bool withOrientation = true) {
  const Enc le = Enc::ExplicitLE;
  Bytes pixels;
  for (int i = 0; i < kGeometryRows * kGeometryColumns; ++i) {
    pixels.push_back(uint8_t(i + 1));
    pixels.push_back(0);
  }
  const Bytes orientation =
      withOrientation ? elem(le, 0x00200037, "DS", text("0.8\\0.6\\0\\0\\0\\-1")) : Bytes{};
  return part10("1.2.840.10008.1.2.1",
                cat({elem(le, 0x00080008, "CS", text("ORIGINAL\\PRIMARY\\AXIAL")),
                     elem(le, 0x00080016, "UI", uid("1.2.840.10008.5.1.4.1.1.2")),
                     elem(le, 0x00080018, "UI", uid(kGeometrySourceUID)),
                     elem(le, 0x00200032, "DS", text("-100.5\\20.25\\30")), orientation,
                     us(le, 0x00280002, 1), elem(le, 0x00280004, "CS", text("MONOCHROME2")),
                     us(le, 0x00280010, kGeometryRows), us(le, 0x00280011, kGeometryColumns),
                     elem(le, 0x00280030, "DS", text("0.5\\0.8")), us(le, 0x00280100, 16),
                     us(le, 0x00280101, 12), us(le, 0x00280102, 11), us(le, 0x00280103, 0),
                     elem(le, 0x7FE00010, "OW", pixels)}));
}

}  // namespace velmora::viewer::testing
