#pragma once
// The picture object of GetPicture and SetPicture: a small picture type of ours that carries a
// BMP file's bytes (8-bit palette or 24-bit) or a QImage a host made. Hosts bind early, so the
// picture travels as IUnknown and is asked for ISorvanePicture.

#include <QImage>
#include <cstdint>
#include <vector>

#include "com/com_object.h"

namespace velmora::viewer {

class ISorvanePicture : public platform::IUnknown {
 public:
  static constexpr platform::GUID kIid{
      0x5C2E7A41, 0x9B1D, 0x4F0A, {0x8E, 0x33, 0x61, 0xD4, 0x0B, 0x72, 0xA9, 0x15}};

  // The picture as a BMP file. E_FAIL for a picture that cannot be written as one.
  virtual platform::HRESULT GetBmpBytes(std::vector<std::uint8_t>* Bytes) = 0;
  // The picture as an image (a null image when the bytes cannot be read).
  virtual platform::HRESULT GetImage(QImage* Image) = 0;

 protected:
  ~ISorvanePicture() = default;
};

// New pictures holding one reference, owned by the caller.
ISorvanePicture* createPictureFromBmp(std::vector<std::uint8_t> bmpBytes);
// Gray images (Indexed8 with a gray table, Grayscale8) become 8-bit BMP files, others 24-bit.
ISorvanePicture* createPictureFromImage(const QImage& image);

}  // namespace velmora::viewer
