// The data set access members and writing the data set.
#include "core/gbk_text.h"
#include "dicom/core/dcm_tags.h"
#include "viewer/component/tsorvane.h"
#include "viewer/component/variant_convert.h"
#include "viewer/core/dicom_save.h"

namespace velmora::viewer {

using platform::E_POINTER;
using platform::S_OK;

namespace {

bool isItemOrDelimiterTag(std::int32_t tag) {
  const auto t = static_cast<std::uint32_t>(tag);
  return t == dicom::kItemTag || t == dicom::kItemDelimitationTag ||
         t == dicom::kSequenceDelimitationTag;
}

// The value bytes a building member reads. Where it reads none (a sequence, an item, a
// delimiter, a value length of 0) a host may pass Null, Empty or a number for the unused array.
std::optional<std::vector<std::uint8_t>> valueBytes(const Variant& VF, std::int32_t VL,
                                                    bool readsNoValue) {
  if (std::optional<std::vector<std::uint8_t>> bytes = variantBytes(VF)) return bytes;
  if ((readsNoValue || VL == 0) && variantIsUnusedArray(VF)) return std::vector<std::uint8_t>{};
  return std::nullopt;
}

}  // namespace

namespace {

// The access members write a header only when they reach an element; the VR's sentinel tells.
constexpr char16_t kUnwritten[] = u"\uFFFF";

struct HeaderOut {
  std::int32_t Tag = 0;
  std::u16string VR = kUnwritten;
  std::int32_t VL = 0;
  std::int32_t ElemLevel = 0;
};

// Writes the header into the caller's variants only when the member reached an element.
void putHeader(const HeaderOut& h, Variant* Tag, Variant* VR, Variant* VL, Variant* ElemLevel) {
  if (h.VR == kUnwritten) return;
  if (Tag) *Tag = h.Tag;
  *VR = h.VR;
  *VL = h.VL;
  *ElemLevel = h.ElemLevel;
}

}  // namespace

HRESULT TSorvane::DataSetExist(Variant* Exist) {
  if (!Exist) return E_POINTER;
  *Exist = controller_->access.DataSetExist();
  return S_OK;
}

HRESULT TSorvane::GetElemNum(Variant* ElemNum) {
  if (!ElemNum) return E_POINTER;
  *ElemNum = controller_->access.GetElemNum();
  return S_OK;
}

HRESULT TSorvane::GetFileInfo(Variant* TranSyn, Variant* IsHaveMeta, Variant* IsHaveGroup) {
  if (!TranSyn || !IsHaveMeta || !IsHaveGroup) return E_POINTER;
  std::u16string uid;
  bool meta = false, group = false;
  controller_->access.GetFileInfo(uid, meta, group);
  *TranSyn = uid;
  *IsHaveMeta = meta;
  *IsHaveGroup = group;
  return S_OK;
}

#define VELMORA_WALK(member)                                                             \
  HRESULT TSorvane::member(Variant* Tag, Variant* VR, Variant* VL, Variant* ElemLevel,   \
                           i32 MoveMode, i32* ElemIndex) {                               \
    if (!Tag || !VR || !VL || !ElemLevel || !ElemIndex) return E_POINTER;                \
    return guarded([&] {                                                                 \
      HeaderOut h;                                                                       \
      *ElemIndex = controller_->access.member(h.Tag, h.VR, h.VL, h.ElemLevel, MoveMode); \
      putHeader(h, Tag, VR, VL, ElemLevel);                                              \
    });                                                                                  \
  }

VELMORA_WALK(FirstElem)
VELMORA_WALK(NextElem)
VELMORA_WALK(PrevElem)
VELMORA_WALK(LastElem)
#undef VELMORA_WALK

HRESULT TSorvane::GetNowElemInfo(Variant* Tag, Variant* VR, Variant* VL, Variant* ElemLevel,
                                 i32* ElemIndex) {
  if (!Tag || !VR || !VL || !ElemLevel || !ElemIndex) return E_POINTER;
  return guarded([&] {
    HeaderOut h;
    *ElemIndex = controller_->access.GetNowElemInfo(h.Tag, h.VR, h.VL, h.ElemLevel);
    putHeader(h, Tag, VR, VL, ElemLevel);
  });
}

HRESULT TSorvane::GetNowData(Variant* VF, Variant* TranSyn, i32* ReadLong) {
  if (!VF || !TranSyn || !ReadLong) return E_POINTER;
  return guarded([&] {
    std::vector<std::uint8_t> bytes;
    if (auto* array = std::get_if<std::vector<std::uint8_t>>(VF))
      bytes = *array;
    else if (auto* ints = std::get_if<std::vector<std::int32_t>>(VF))
      bytes.resize(ints->size());
    else {
      *ReadLong = -1;  // the caller's value is not an array
      return;
    }
    std::u16string uid;
    *ReadLong = controller_->access.GetNowData(bytes, uid);
    if (*ReadLong >= 0) {
      *TranSyn = uid;
      if (auto* ints = std::get_if<std::vector<std::int32_t>>(VF))
        for (std::size_t i = 0; i < static_cast<std::size_t>(*ReadLong); ++i) (*ints)[i] = bytes[i];
      else
        *VF = std::move(bytes);
    }
  });
}

HRESULT TSorvane::GetNowDataAsString(wstr* VF, i32* ReadLong) {
  if (!VF || !ReadLong) return E_POINTER;
  return guarded([&] {
    std::u16string text;
    *ReadLong = controller_->access.GetNowDataAsString(text);
    if (*ReadLong >= 0) *VF = std::move(text);
  });
}

HRESULT TSorvane::GetNowDataAs(i32 IndexOfVM, i32* VM, Variant* VF, i32* Res) {
  if (!VM || !VF || !Res) return E_POINTER;
  return guarded([&] {
    dicom::AccessValue value;
    *Res = controller_->access.GetNowDataAs(IndexOfVM, *VM, value);
    if (*Res > 0) *VF = fromAccessValue(value);
  });
}

HRESULT TSorvane::FindByTag(i32 Tag, Variant* VR, Variant* VL, Variant* ElemLevel, i32 MoveMode,
                            i32* ElemIndex) {
  if (!VR || !VL || !ElemLevel || !ElemIndex) return E_POINTER;
  return guarded([&] {
    HeaderOut h;
    *ElemIndex = controller_->access.FindByTag(Tag, h.VR, h.VL, h.ElemLevel, MoveMode);
    putHeader(h, nullptr, VR, VL, ElemLevel);
  });
}

HRESULT TSorvane::FindByIndex(i32 IndexArg, Variant* Tag, Variant* VR, Variant* VL,
                              Variant* ElemLevel, Variant* IsHaveFound) {
  if (!Tag || !VR || !VL || !ElemLevel || !IsHaveFound) return E_POINTER;
  *IsHaveFound = false;
  return guarded([&] {
    HeaderOut h;
    const bool found = controller_->access.FindByIndex(IndexArg, h.Tag, h.VR, h.VL, h.ElemLevel);
    putHeader(h, Tag, VR, VL, ElemLevel);
    *IsHaveFound = found;
  });
}

HRESULT TSorvane::SaveDicom(const wstr& FileName, i32* succeed) {
  if (!succeed) return E_POINTER;
  *succeed = controller_->access.SaveDicom(FileName);
  return S_OK;
}

HRESULT TSorvane::SaveDicomDialog(i32* succeed) {
  if (!succeed) return E_POINTER;
  *succeed = controller_->access.SaveDicomDialog();
  return S_OK;
}

HRESULT TSorvane::MakeTag(i32* GroupNum, i32* ElementNum, i32* Tag) {
  if (!GroupNum || !ElementNum || !Tag) return E_POINTER;
  *Tag = dicom::DataSetAccess::MakeTag(*GroupNum, *ElementNum);
  return S_OK;
}

HRESULT TSorvane::MakeGroupTag(i32* TagNum, i16* GroupNum) {
  if (!TagNum || !GroupNum) return E_POINTER;
  *GroupNum = dicom::DataSetAccess::MakeGroupTag(*TagNum);
  return S_OK;
}

HRESULT TSorvane::MakeElementTag(i32* TagNum, i16* ElementNum) {
  if (!TagNum || !ElementNum) return E_POINTER;
  *ElementNum = dicom::DataSetAccess::MakeElementTag(*TagNum);
  return S_OK;
}

HRESULT TSorvane::FindMetaElem(i32 Tag, Variant* VR, Variant* VL, i32* ReadLong) {
  if (!VR || !VL || !ReadLong) return E_POINTER;
  *ReadLong = -1;
  // A failure answers -1.
  (void)guarded([&] {
    std::u16string vr;
    std::int32_t vl = -1;
    *ReadLong = controller_->access.FindMetaElem(Tag, vr, vl);
    *VR = vr;
    *VL = vl;
  });
  return S_OK;
}

HRESULT TSorvane::GetNowMetaElem(Variant* VF, i32* ReadLong) {
  if (!VF || !ReadLong) return E_POINTER;
  auto* array = std::get_if<std::vector<std::uint8_t>>(VF);
  if (!array) return platform::E_INVALIDARG;
  return guarded([&] { *ReadLong = controller_->access.GetNowMetaElem(*array); });
}

HRESULT TSorvane::GetPreamble(Variant* Preamble) {
  if (!Preamble) return E_POINTER;
  if (auto* array = std::get_if<std::vector<std::uint8_t>>(Preamble))
    controller_->access.GetPreamble(*array);
  return S_OK;
}

HRESULT TSorvane::SetPreamble(const Variant& Preamble) {
  // A value that is not an array, or a failure, is ignored.
  const std::optional<std::vector<std::uint8_t>> bytes = variantBytes(Preamble);
  if (bytes) (void)guarded([&] { controller_->access.SetPreamble(*bytes); });
  return S_OK;
}

HRESULT TSorvane::DestroyDcmDataSet() {
  return guarded([&] { controller_->access.DestroyDcmDataSet(); });
}

HRESULT TSorvane::CreateDcmDataSet() {
  return guarded([&] { controller_->access.CreateDcmDataSet(); });
}

HRESULT TSorvane::SetMetaElem(i32 Tag, const Variant& VF, i32 VL, Variant* succeed) {
  if (!succeed) return E_POINTER;
  *succeed = false;
  const std::optional<std::vector<std::uint8_t>> bytes = valueBytes(VF, VL, false);
  if (!bytes) return S_OK;
  // A failure answers false.
  (void)guarded([&] { *succeed = controller_->access.SetMetaElem(Tag, *bytes, VL); });
  return S_OK;
}

HRESULT TSorvane::RemoveNowElem(Variant* succeed) {
  if (!succeed) return E_POINTER;
  return guarded([&] { *succeed = controller_->access.RemoveNowElem(); });
}

HRESULT TSorvane::InsertElem(i32 Tag, const wstr& VR, i32 VL, const Variant& VF, Variant* Res) {
  if (!Res) return E_POINTER;
  *Res = false;
  const bool readsNoValue = VR == u"SQ" || isItemOrDelimiterTag(Tag);
  const std::optional<std::vector<std::uint8_t>> bytes = valueBytes(VF, VL, readsNoValue);
  if (!bytes) return platform::E_FAIL;
  return guarded([&] { *Res = controller_->access.InsertElem(Tag, VR, VL, *bytes); });
}

HRESULT TSorvane::SaveAsDicom(const wstr& FileName, i32 TranSynIndex, bool IncludeGroupLengths,
                              bool IncludeFileMeta, bool IsCurrentFrame, i32 JpegQt,
                              i32 PlanarConfiguration, Variant* succeed) {
  dicom::SaveAsDicomArgs args;
  args.TranSynIndex = TranSynIndex;
  args.IncludeGroupLengths = IncludeGroupLengths;
  args.IncludeFileMeta = IncludeFileMeta;
  args.IsCurrentFrame = IsCurrentFrame;
  args.JpegQt = JpegQt;
  args.PlanarConfiguration = PlanarConfiguration;
  const std::string path = platform::utf16ToUtf8(FileName, platform::TextErrorMode::Replace);
  return guarded(succeed, [&] { return viewer::SaveAsDicom(*controller_, path, args); });
}

}  // namespace velmora::viewer
