/*
 * Implements the picture object behind GetPicture and SetPicture. TPicture holds either BMP file
 * bytes or a QImage and converts between them only when asked. GetBmpBytes hands back stored bytes
 * as they are, or encodes the image through bmpOf, which writes 8-bit gray or 24-bit rows.
 * GetImage hands back the stored image, or decodes the stored bytes with Qt's BMP reader.
 */
#include "viewer/component/sorvane_picture.h"

#include <span>

#include "viewer/core/bmp_file.h"
#include "viewer/core/dib.h"
#include "viewer/core/palette.h"

namespace velmora::viewer {

namespace {

using platform::E_FAIL;
using platform::E_POINTER;
using platform::HRESULT;
using platform::S_OK;

// An image counts as gray only if it is Grayscale8, or Indexed8 with a colour table that maps each
// index i to (i, i, i). A table shorter than 256 entries passes as long as its entries match, and
// an empty table passes too.
bool isGray(const QImage& image) {
  if (image.format() == QImage::Format_Grayscale8) return true;
  if (image.format() != QImage::Format_Indexed8) return false;
  const QList<QRgb> table = image.colorTable();
  for (int i = 0; i < table.size(); ++i) {
    if (table[i] != qRgb(i, i, i)) return false;
  }
  return true;
}

// Our BMP writer over the image's rows: 8-bit gray levels or 24-bit B, G, R.
std::vector<std::uint8_t> bmpOf(const QImage& image) {
  // A null image yields no bytes, which GetBmpBytes turns into E_FAIL.
  if (image.isNull()) return {};
  const bool gray = isGray(image);
  // Converting first gives rows in exactly the layout the plane below declares: one byte per pixel
  // for gray, and three bytes in B, G, R order otherwise.
  const QImage rows = gray ? image.convertToFormat(QImage::Format_Grayscale8)
                           : image.convertToFormat(QImage::Format_BGR888);
  const auto* bits = rows.constBits();
  // rows owns the pixel memory the span points into, so it must stay alive until EncodeBmp
  // returns. The stride comes from bytesPerLine, which can exceed width times channels because Qt
  // pads each line to 4 bytes.
  const std::span<std::uint8_t> bytes(const_cast<std::uint8_t*>(bits),
                                      static_cast<std::size_t>(rows.sizeInBytes()));
  const PixelPlane plane{bytes,
                         rows.width(),
                         rows.height(),
                         gray ? 1 : 3,
                         static_cast<std::size_t>(rows.bytesPerLine()),
                         false};
  return EncodeBmp(plane, grayPalette());
}

class TPicture final : public platform::ComObject<ISorvanePicture> {
 public:
  // A picture made from bytes keeps a null image_, and the members tell the two kinds apart by
  // that. A picture made from a null image therefore behaves like one with empty bytes.
  explicit TPicture(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  explicit TPicture(QImage image) : image_(std::move(image)) {}

  HRESULT GetBmpBytes(std::vector<std::uint8_t>* Bytes) override {
    if (!Bytes) return E_POINTER;
    *Bytes = image_.isNull() ? bytes_ : bmpOf(image_);
    // Empty bytes, whether stored that way or returned by the encoder, answer E_FAIL, and *Bytes
    // has still been overwritten.
    return Bytes->empty() ? E_FAIL : S_OK;
  }

  HRESULT GetImage(QImage* Image) override {
    if (!Image) return E_POINTER;
    *Image = image_.isNull() ? QImage::fromData(reinterpret_cast<const uchar*>(bytes_.data()),
                                                static_cast<int>(bytes_.size()), "BMP")
                             : image_;
    // The bytes are decoded on each call. Bytes that are not a readable BMP give a null image, yet
    // still answer S_OK.
    return S_OK;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  QImage image_;
};

}  // namespace

ISorvanePicture* createPictureFromBmp(std::vector<std::uint8_t> bmpBytes) {
  return new TPicture(std::move(bmpBytes));
}

ISorvanePicture* createPictureFromImage(const QImage& image) { return new TPicture(image); }

}  // namespace velmora::viewer
