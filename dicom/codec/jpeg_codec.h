#pragma once
// JPEG glue over two libjpeg builds: libjpeg-turbo for 8-bit samples and the IJG build with
// 12-bit samples. Everything works on memory buffers; nothing touches files.
//
// The library's messages (warnings, and the message of a fatal error) are shown through the
// platform message sink. Decoders fail with "Jpeg_8_Lib_Error" / "Jpeg_12_Lib_Error"; encoders
// with "Jpeg Error".

#include <cstdint>
#include <span>
#include <vector>

#include "codec_status.h"

namespace velmora::dicom {

inline constexpr const char* kJpeg8LibError = "Jpeg_8_Lib_Error";
inline constexpr const char* kJpeg12LibError = "Jpeg_12_Lib_Error";
inline constexpr const char* kJpegCompressError = "Jpeg Error";

// libjpeg's J_COLOR_SPACE numbering.
enum class JpegColourSpace : int {
  Unknown = 0,
  Grayscale = 1,
  Rgb = 2,
  YCbCr = 3,
  Cmyk = 4,
  Ycck = 5
};

// CompressJpeg8 codes RGB input as YCbCr with the chroma halved horizontally; a DICOM data set
// holding such a stream must say so.
inline constexpr const char* kJpegColourPhotometric = "YBR_FULL_422";

struct JpegHeader {
  int width = 0;
  int height = 0;
  int components = 0;
  JpegColourSpace colourSpace = JpegColourSpace::Unknown;
  int precision = 0;
};

// ---- 8-bit build ----

// Remembers the image for the next CompressJpeg8 on this thread: rows top-down, no padding,
// width x components bytes per row, components interleaved. `samples` must stay alive until then.
void SetJpegImage8(int width, int height, std::span<const uint8_t> samples);

// Compresses the remembered image into `stream` (replacing its content). Callers pass
// forceBaseline true and Grayscale with 1 component or Rgb with 3. Quality is 1-100.
CodecStatus CompressJpeg8(std::vector<uint8_t>& stream, int quality, bool forceBaseline,
                          JpegColourSpace colourSpace, int components);

// Decodes a whole JPEG into `destination`: Grayscale gives one byte per pixel, Rgb three (R, G, B).
// The decoded image must fill `destination` exactly; otherwise nothing is written and the call
// fails. A stream that ends early is reported as corrupt (the rows the library filled in stay).
// `codedColourSpace` (Rgb or YCbCr) settles how a three-component stream without a JFIF or Adobe
// marker is coded, where the caller knows it (photometric "RGB" against "YBR_FULL..."); Unknown
// leaves it to the library, which takes such streams as YCbCr.
CodecStatus DecodeJpeg8(std::span<const uint8_t> source, std::span<uint8_t> destination,
                        JpegColourSpace outputColourSpace,
                        JpegColourSpace codedColourSpace = JpegColourSpace::Unknown);

// Reads the header with the 8-bit build. `header` holds what the library had read even when the
// call fails, so a 12-bit stream reports its size and precision 12 after the precision error.
CodecStatus ReadJpegHeader(std::span<const uint8_t> stream, JpegHeader& header);

// ---- 12-bit build ----

// Remembers the image for the next CompressJpeg12 on this thread: one component, width 16-bit
// little-endian samples per row. The stored value of each sample, its `bitsStored` bits (1-12)
// from bit `lowBit` up (HighBit - BitsStored + 1), is what is compressed.
void SetJpegImage12(int width, int height, std::span<const uint8_t> samples, int bitsStored = 12,
                    int lowBit = 0);

// Compresses the remembered image as one grayscale component of 12-bit precision.
CodecStatus CompressJpeg12(std::vector<uint8_t>& stream, int quality, bool forceBaseline);

// Decodes into 16-bit little-endian samples (output components per pixel). The decoded image
// must fill `destination` exactly.
CodecStatus DecodeJpeg12(std::span<const uint8_t> source, std::span<uint8_t> destination);

}  // namespace velmora::dicom
