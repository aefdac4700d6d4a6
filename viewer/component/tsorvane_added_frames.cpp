// Members that make frames from raw pixel data, DIB buffers, BMP files and pictures.
#include "core/gbk_text.h"
#include "viewer/component/sorvane_picture.h"
#include "viewer/component/tsorvane.h"
#include "viewer/core/added_frames.h"
#include "viewer/core/export_members.h"

namespace velmora::viewer {

using platform::E_POINTER;
using platform::S_OK;

namespace {

// Converts the host's UTF-16 name to a UTF-8 path in Replace mode, so an ill-formed name still
// gives a path and does not stop the call here.
std::string pathOf(const std::u16string& fileName) {
  return platform::utf16ToUtf8(fileName, platform::TextErrorMode::Replace);
}

// The host's buffer with its length; nullopt for a negative length or a missing buffer.
std::optional<std::span<const std::uint8_t>> bufferOf(const std::uint8_t* address,
                                                      std::int64_t length) {
  // A negative length is refused, and a null address is allowed only with length 0. For example,
  // (nullptr, 0) gives an empty span, while (nullptr, 16) and (p, -1) give nullopt.
  if (length < 0 || (!address && length > 0)) return std::nullopt;
  // Length is non-negative at this point, so the cast to size_t keeps its value.
  return std::span<const std::uint8_t>(address, static_cast<std::size_t>(length));
}

}  // namespace

HRESULT TSorvane::AddNewFrameFromRawFile(const wstr& FileName, i32 OffSet, i32 RawWidth,
                                         i32 RawHeight, i32 BitsPerpixel, i32 BitsStored,
                                         i32 ByteOrder, const Variant&, i32 DisplayMode, i32* Res) {
  // The sixth field holds the planar configuration that LoadRawFile passes. It is fixed at 0 here
  // because this member takes no such argument, and the unnamed Variant is ignored.
  const RawFrameArgs args{RawWidth, RawHeight, BitsPerpixel, BitsStored, ByteOrder, 0};
  // guarded takes the lambda's ViewerResult for Res. A throw, such as the one for a file that
  // cannot be opened, becomes the member's COM error.
  return guarded(Res, [&] {
    return viewer::AddNewFrameFromRawFile(*controller_, pathOf(FileName), OffSet, args,
                                          DisplayMode);
  });
}

HRESULT TSorvane::AddNewFrameFromRawBuff(const std::uint8_t* BuffAddr, std::int64_t BuffLength,
                                         i32 RawWidth, i32 RawHeight, i32 BitsPerpixel,
                                         i32 BitsStored, i32 ByteOrder, const Variant&,
                                         i32 DisplayMode, i32* Res) {
  const RawFrameArgs args{RawWidth, RawHeight, BitsPerpixel, BitsStored, ByteOrder, 0};
  return guarded(Res, [&] {
    const auto buffer = bufferOf(BuffAddr, BuffLength);
    // A bad buffer comes back as a failed result before the image is touched.
    if (!buffer) return ViewerResult::failed("no buffer");
    return viewer::AddNewFrameFromRawBuff(*controller_, *buffer, args, DisplayMode);
  });
}

HRESULT TSorvane::AddNewFrameFromBmpFile(const wstr& FileName, i32 DisplayMode, i32* Res) {
  return guarded(Res, [&] {
    return viewer::AddNewFrameFromBmpFile(*controller_, pathOf(FileName), DisplayMode);
  });
}

HRESULT TSorvane::LoadDIBBuff(const std::uint8_t* BuffAddr, std::int64_t BuffLength, i32 DIBWidth,
                              i32 DIBHeight, i32 BitsPerpixel, i32 BitsStored, bool IsFlipV, i32,
                              i32 DisplayMode, i32* Res) {
  // IsFlipV travels in the DIB arguments. The unnamed i32 before DisplayMode is ignored.
  const DibFrameArgs args{DIBWidth, DIBHeight, BitsPerpixel, BitsStored, IsFlipV};
  return guarded(Res, [&] {
    const auto buffer = bufferOf(BuffAddr, BuffLength);
    if (!buffer) return ViewerResult::failed("no buffer");
    // Unlike AddNewFrameFromDIBBuff below, this replaces the image with the DIB as its only frame
    // instead of appending to it.
    return viewer::LoadDIBBuff(*controller_, *buffer, args, DisplayMode);
  });
}

HRESULT TSorvane::AddNewFrameFromDIBBuff(const std::uint8_t* BuffAddr, std::int64_t BuffLength,
                                         i32 DIBWidth, i32 DIBHeight, i32 BitsPerpixel,
                                         i32 BitsStored, bool IsFlipV, i32, i32 DisplayMode,
                                         i32* Res) {
  const DibFrameArgs args{DIBWidth, DIBHeight, BitsPerpixel, BitsStored, IsFlipV};
  return guarded(Res, [&] {
    const auto buffer = bufferOf(BuffAddr, BuffLength);
    if (!buffer) return ViewerResult::failed("no buffer");
    return viewer::AddNewFrameFromDIBBuff(*controller_, *buffer, args, DisplayMode);
  });
}

HRESULT TSorvane::GetPicture(IUnknown** Picture) {
  // The pointer check comes before anything else, so a null out-parameter gets E_POINTER without
  // running the controller.
  if (!Picture) return E_POINTER;
  *Picture = nullptr;
  // *Picture was cleared just above, so when the controller has no bytes the host gets a null
  // picture and not a stale pointer.
  return guarded([&] {
    // The bytes are BMP file bytes, and they are moved into the new picture object.
    std::vector<std::uint8_t> bytes = PictureBytes(*controller_);
    if (!bytes.empty()) *Picture = createPictureFromBmp(std::move(bytes));
  });
}

HRESULT TSorvane::SetPicture(IUnknown* Picture, i32 DisplayMode, i32* Res) {
  return guarded(Res, [&] {
    std::vector<std::uint8_t> bytes;
    platform::ComPtr<ISorvanePicture> picture;
    // A null Picture, or one without ISorvanePicture, leaves bytes empty. viewer::SetPicture still
    // resets the image first, so the current image is dropped even then.
    if (Picture) Picture->QueryInterface(ISorvanePicture::kIid, picture.put());
    if (picture) picture->GetBmpBytes(&bytes);
    return viewer::SetPicture(*controller_, bytes, DisplayMode);
  });
}

}  // namespace velmora::viewer
