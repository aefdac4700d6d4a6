// Members of the region analysis, filters and palettes.
#include "viewer/component/tsorvane.h"
#include "viewer/component/variant_convert.h"
#include "viewer/core/region_members.h"

namespace velmora::viewer {

using platform::E_POINTER;

// The region is the ProLeft..ProBottom rectangle. HistoTable must already hold an integer array,
// which is filled in place. TotalPixelNum and IsSigned are in/out: their incoming values seed h
// and are written back after the call, whether or not r succeeded.
HRESULT TSorvane::GetHistoGram(i32 ProLeft, i32 ProTop, i32 ProRight, i32 ProBottom,
                               Variant* HistoTable, i32 CellWidth, i32 CellNum, i32* TotalPixelNum,
                               bool* IsSigned, i32* Res) {
  // These checks run outside guarded, so a null pointer returns E_POINTER and leaves Res
  // untouched.
  if (!HistoTable || !TotalPixelNum || !IsSigned) return E_POINTER;
  return guarded(Res, [&] {
    auto* table = std::get_if<std::vector<std::int32_t>>(HistoTable);
    // A byte array is refused here, unlike in PaletteSet, which widens bytes through variantInts.
    if (!table) return ViewerResult::failed("HistoTable is not an integer array");
    Histogram h{*TotalPixelNum, *IsSigned};
    const ViewerResult r = viewer::GetHistoGram(
        *controller_, {ProLeft, ProTop, ProRight, ProBottom}, *table, CellWidth, CellNum, h);
    *TotalPixelNum = h.TotalPixelNum;
    *IsSigned = h.IsSigned;
    return r;
  });
}

HRESULT TSorvane::GetAreaMinMax(i32 ProLeft, i32 ProTop, i32 ProRight, i32 ProBottom, i32* Min,
                                i32* Max, i32* Res) {
  // Min and Max are filled through references by the controller call.
  if (!Min || !Max) return E_POINTER;
  return guarded(Res, [&] {
    return viewer::GetAreaMinMax(*controller_, {ProLeft, ProTop, ProRight, ProBottom}, *Min, *Max);
  });
}

HRESULT TSorvane::Smooth(i32 ProLeft, i32 ProTop, i32 ProRight, i32 ProBottom, i32 Factor,
                         i32* Res) {
  return guarded(Res, [&] {
    // Smooth, Sharpen and Median share this shape: a region plus a factor, with Median adding a
    // Mode, all handed on unchanged.
    return viewer::Smooth(*controller_, {ProLeft, ProTop, ProRight, ProBottom}, Factor);
  });
}

HRESULT TSorvane::Sharpen(i32 ProLeft, i32 ProTop, i32 ProRight, i32 ProBottom, i32 Factor,
                          i32* Res) {
  return guarded(Res, [&] {
    return viewer::Sharpen(*controller_, {ProLeft, ProTop, ProRight, ProBottom}, Factor);
  });
}

HRESULT TSorvane::Median(i32 ProLeft, i32 ProTop, i32 ProRight, i32 ProBottom, i32 Mode, i32 Factor,
                         i32* Res) {
  return guarded(Res, [&] {
    return viewer::Median(*controller_, {ProLeft, ProTop, ProRight, ProBottom}, Mode, Factor);
  });
}

HRESULT TSorvane::SetPseudoColor(i32 ColorType, i32* Res) {
  return guarded(Res, [&] { return viewer::SetPseudoColor(*controller_, ColorType); });
}

HRESULT TSorvane::PaletteSet(bool SetGray, const Variant& RTable, const Variant& GTable,
                             const Variant& BTable, i32* Res) {
  return guarded(Res, [&] {
    // Each table becomes an integer array when it holds ints or bytes. Any other Variant becomes
    // nullopt.
    const auto r = variantInts(RTable);
    const auto g = variantInts(GTable);
    const auto b = variantInts(BTable);
    // A channel that did not convert reaches PaletteSet as a null pointer. The pointers refer to
    // r, g and b, which live until the call returns.
    return viewer::PaletteSet(*controller_, SetGray, r ? &*r : nullptr, g ? &*g : nullptr,
                              b ? &*b : nullptr);
  });
}

HRESULT TSorvane::SelectBalance(i32 ProLeft, i32 ProTop, i32 ProRight, i32 ProBottom, i32* Res) {
  return guarded(Res, [&] {
    // Only the region is passed; the balance itself is computed in the controller.
    return viewer::SelectBalance(*controller_, {ProLeft, ProTop, ProRight, ProBottom});
  });
}

}  // namespace velmora::viewer
