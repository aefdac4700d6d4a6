// Members of the image: loading, frames, zoom, the gray window and the cached values.
#include "core/desktop_services.h"
#include "core/gbk_text.h"
#include "viewer/component/tsorvane.h"
#include "viewer/component/variant_convert.h"
#include "viewer/core/frame_loader.h"
#include "viewer/core/frame_switch.h"
#include "viewer/core/image_loading.h"
#include "viewer/core/overlay_text.h"
#include "viewer/core/window_palette.h"
#include "viewer/core/zoom_control.h"

namespace velmora::viewer {

using platform::E_POINTER;
using platform::S_OK;

namespace {

// The first entry, all files, is the dialog's default filter.
constexpr const char* kOpenDialogFilter =
    "所有文件 (*.*);;DICOM文件 (*.dcm);;BMP文件 (*.bmp);;JPEG文件 (*.jpg)";

// The same UTF-16 to UTF-8 path conversion as the other member files, with ill-formed names
// replaced rather than refused.
std::string pathOf(const std::u16string& fileName) {
  return platform::utf16ToUtf8(fileName, platform::TextErrorMode::Replace);
}

}  // namespace

// ---- loading ----------------------------------------------------------------------------------

HRESULT TSorvane::LoadFromFile(const wstr& FileName, i32 DisplayMode, i32* Res) {
  return guarded(Res, [&] { return loadFromFile(*controller_, pathOf(FileName), DisplayMode); });
}

HRESULT TSorvane::LoadFromFileDialog(i32 DisplayMode, i32* Res) {
  // Res is -1 before the dialog opens. A cancelled dialog returns S_OK and leaves it at -1, while
  // a chosen file lets LoadFromFile write it.
  if (!Res) return E_POINTER;
  *Res = -1;
  platform::FileDialogOptions options;
  options.filter = kOpenDialogFilter;
  if (std::optional<std::string> name = platform::fileDialogs().getOpenFileName(options))
    return LoadFromFile(platform::utf8ToUtf16(*name, platform::TextErrorMode::Replace), DisplayMode,
                        Res);
  return S_OK;
}

HRESULT TSorvane::LoadRawFile(const wstr& FileName, i32 OffSet, i32 RawWidth, i32 RawHeight,
                              i32 BitsPerpixel, i32 BitsStored, i32 ByteOrder,
                              i32 PlanarConfiguration, i32, i32 DisplayMode, i32* Res) {
  // Unlike AddNewFrameFromRaw..., these carry the host's PlanarConfiguration. The unnamed i32 is
  // ignored.
  const RawFrameArgs args{RawWidth,   RawHeight, BitsPerpixel,
                          BitsStored, ByteOrder, PlanarConfiguration};
  return guarded(
      Res, [&] { return loadRawFile(*controller_, pathOf(FileName), OffSet, args, DisplayMode); });
}

HRESULT TSorvane::LoadRawBuff(const std::uint8_t* BuffAddr, std::int64_t BuffLength, i32 RawWidth,
                              i32 RawHeight, i32 BitsPerpixel, i32 BitsStored, i32 ByteOrder,
                              i32 PlanarConfiguration, i32, i32 DisplayMode, i32* Res) {
  const RawFrameArgs args{RawWidth,   RawHeight, BitsPerpixel,
                          BitsStored, ByteOrder, PlanarConfiguration};
  return guarded(Res, [&] {
    // This is the same check as bufferOf in the added-frames members. A null address with length 0
    // passes as an empty span.
    if (BuffLength < 0 || (!BuffAddr && BuffLength > 0)) return ViewerResult::failed("no buffer");
    return loadRawBuff(*controller_, {BuffAddr, static_cast<std::size_t>(BuffLength)}, args,
                       DisplayMode);
  });
}

HRESULT TSorvane::ClearImage() {
  // Members without Res report only through guarded's HRESULT.
  return guarded([&] { viewer::ClearImage(*controller_); });
}

HRESULT TSorvane::DicomReDraw() {
  return guarded([&] { viewer::DicomReDraw(*controller_); });
}

// ---- frames -----------------------------------------------------------------------------------

HRESULT TSorvane::ShowFrameNum(i32 Index) {
  // The frame is shown with DisplayMode 0 and showFrame's result is discarded, so only a throw
  // reaches the host. ShowFrameNumEx hands the result back instead.
  return guarded([&] { (void)showFrame(*controller_, Index, 0); });
}

HRESULT TSorvane::ShowFrameNumEx(i32 Index, i32 DisplayMode, i32* Res) {
  return guarded(Res, [&] { return showFrame(*controller_, Index, DisplayMode); });
}

HRESULT TSorvane::GetNowFrameNum(i32* Res) {
  return guarded(Res, [&] { return nowFrameNum(*controller_); });
}

// ---- zoom -------------------------------------------------------------------------------------

HRESULT TSorvane::ZoomSet(double Amp) {
  // ZoomSet and SetFit have no Res. Their Ex forms add DisplayMode and return the controller's
  // result.
  return guarded([&] { viewer::ZoomSet(*controller_, Amp); });
}

HRESULT TSorvane::ZoomGet(double* Amp) {
  if (!Amp) return E_POINTER;
  *Amp = controller_->geometry().Zoom;
  return S_OK;
}

HRESULT TSorvane::SetFit(i32 Mode) {
  return guarded([&] { viewer::SetFit(*controller_, Mode); });
}

HRESULT TSorvane::ZoomSetEx(double Amp, i32 DisplayMode, i32* Res) {
  return guarded(Res, [&] { return viewer::ZoomSetEx(*controller_, Amp, DisplayMode); });
}

HRESULT TSorvane::SetFitEx(i32 Mode, i32 DisplayMode, i32* Res) {
  return guarded(Res, [&] { return viewer::SetFitEx(*controller_, Mode, DisplayMode); });
}

// The border is set with ImageFrameColor and ImageFrameWidth; this member does nothing.
HRESULT TSorvane::SetShowBorder(i32, i32) { return S_OK; }

// ---- the gray window --------------------------------------------------------------------------

HRESULT TSorvane::SetWindowWidthCenter(float WindowWidth, float WindowCenter) {
  // The float arguments widen to the controller's types. GetWindowWidthCenter below returns
  // doubles.
  return guarded([&] { viewer::SetWindowWidthCenter(*controller_, WindowWidth, WindowCenter); });
}

HRESULT TSorvane::GetWindowWidthCenter(double* WindowWidth, double* WindowCenter) {
  if (!WindowWidth || !WindowCenter) return E_POINTER;
  // Read outside guarded, like ZoomGet.
  const WindowWidthCenter window = viewer::GetWindowWidthCenter(*controller_);
  *WindowWidth = window.WindowWidth;
  *WindowCenter = window.WindowCenter;
  return S_OK;
}

HRESULT TSorvane::ScreenTextOn(const Variant& IsOn) {
  // IsOn may be a bool, a number or text. For example, "False" and "0" turn the text off, while
  // "no" turns it on.
  return guarded([&] { viewer::ScreenTextOn(*controller_, variantAsBool(IsOn)); });
}

// ---- cached values ----------------------------------------------------------------------------

HRESULT TSorvane::GetValueAsString(i32 DcmTag, Variant* ValueField) {
  if (!ValueField) return E_POINTER;
  // The tag's cached value is turned into the host's Variant by fromAccessValue.
  return guarded(
      [&] { *ValueField = fromAccessValue(controller_->access.GetValueAsString(DcmTag)); });
}

HRESULT TSorvane::GetValueAsInt(i32 DcmTag, i32* ValueField) {
  if (!ValueField) return E_POINTER;
  return guarded([&] { *ValueField = controller_->access.GetValueAsInt(DcmTag); });
}

HRESULT TSorvane::GetPixeldataPointer(std::intptr_t* PixelDataPointer) {
  if (!PixelDataPointer) return E_POINTER;
  // The pixel address is handed over as an integer, with -1 when there are no pixels.
  const std::uint8_t* pixels = controller_->image.Pixels();
  *PixelDataPointer = pixels ? reinterpret_cast<std::intptr_t>(pixels) : std::intptr_t{-1};
  return S_OK;
}

HRESULT TSorvane::GetMinMax(i32* Min, i32* Max, Variant* IsSigned) {
  if (!Min || !Max || !IsSigned) return E_POINTER;
  return guarded([&] {
    bool isSigned = false;
    // The controller fills a local bool, which is then stored as the Variant's bool alternative.
    viewer::GetMinMax(controller_->image, *Min, *Max, isSigned);
    *IsSigned = isSigned;
  });
}

}  // namespace velmora::viewer
