// Members of the image export: BMP, JPEG and raw files.
#include "core/desktop_services.h"
#include "core/gbk_text.h"
#include "viewer/component/tsorvane.h"
#include "viewer/core/export_members.h"
#include "viewer/widget/view_export.h"

namespace velmora::viewer {

using platform::E_POINTER;
using platform::S_OK;

namespace {

// The filter uses Qt's "name (patterns);;..." form. Its first entry is BMP, matching the extension
// SaveAsBmpDialog appends.
constexpr const char* kBmpDialogFilter = "BMP文件(*.bmp);;所有文件(*.*)";

std::string pathOf(const std::u16string& fileName) {
  return platform::utf16ToUtf8(fileName, platform::TextErrorMode::Replace);
}

}  // namespace

HRESULT TSorvane::SaveAsBmp(const wstr& FileName, bool IsMem, i32* Res) {
  return guarded(Res, [&] {
    // With IsMem, the current frame's own pixels are saved.
    if (IsMem) return SaveFrameAsBmp(*controller_, pathOf(FileName));
    // Otherwise the composed view is rendered first and saved. The false argument picks BMP, and
    // the 0 quality is not used for it.
    const QImage view = composedView(*controller_);
    return SaveViewPicture(*controller_, viewPictureOf(view), pathOf(FileName), false, 0);
  });
}

HRESULT TSorvane::SaveAsBmpDialog(bool IsMem, i32* Res) {
  // Res is set to -1 before the dialog opens, so a cancelled dialog returns S_OK with Res still
  // -1.
  if (!Res) return E_POINTER;
  *Res = -1;
  platform::FileDialogOptions options;
  options.filter = kBmpDialogFilter;
  std::optional<std::string> name = platform::fileDialogs().getSaveFileName(options);
  if (!name) return S_OK;
  // A name typed without an extension gets the one the filter offers.
  const std::size_t slash = name->find_last_of('/');
  // Only the part after the last '/' is searched, so a dot in a folder does not count. For
  // example, "/data/v1.2/scan" becomes "/data/v1.2/scan.bmp", while "/tmp/a.jpg" is kept as it is.
  if (name->find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos)
    *name += ".bmp";
  // The name goes back to UTF-16 for SaveAsBmp, which then writes Res over the -1.
  return SaveAsBmp(platform::utf8ToUtf16(*name, platform::TextErrorMode::Replace), IsMem, Res);
}

HRESULT TSorvane::SaveImageAs(const wstr& FileName, i32 FormatType, i32 JpegQt, i32* Res) {
  // FormatType and JpegQt pass through unchanged. Their meanings belong to viewer::SaveImageAs.
  return guarded(
      Res, [&] { return viewer::SaveImageAs(*controller_, pathOf(FileName), FormatType, JpegQt); });
}

HRESULT TSorvane::SaveAsJpeg(const wstr& FileName, i32 JpegQt, bool IsMem, i32* Res) {
  return guarded(Res, [&] {
    // This has the same IsMem split as SaveAsBmp. Here true selects JPEG, and JpegQt reaches both
    // paths.
    if (IsMem) return SaveFrameAsJpeg(*controller_, pathOf(FileName), JpegQt);
    const QImage view = composedView(*controller_);
    return SaveViewPicture(*controller_, viewPictureOf(view), pathOf(FileName), true, JpegQt);
  });
}

}  // namespace velmora::viewer
