// The viewer's own data set access members (the shared ones come from DataSetAccessMembers)
// and writing the data set.
#include "core/gbk_text.h"
#include "viewer/component/tsorvane.h"
#include "viewer/component/variant_convert.h"
#include "viewer/core/dicom_save.h"

namespace velmora::viewer {

using platform::E_POINTER;
using platform::S_OK;

HRESULT TSorvane::GetFileInfo(Variant* TranSyn, Variant* IsHaveMeta, Variant* IsHaveGroup) {
  if (!TranSyn || !IsHaveMeta || !IsHaveGroup) return E_POINTER;
  // The three outputs are written only after the access call returns, so an exception leaves them
  // untouched and answers the guard's error.
  return guarded([&] {
    std::u16string uid;
    bool meta = false, group = false;
    controller_->access.GetFileInfo(uid, meta, group);
    *TranSyn = uid;
    *IsHaveMeta = meta;
    *IsHaveGroup = group;
  });
}

HRESULT TSorvane::GetNowData(Variant* VF, Variant* TranSyn, i32* ReadLong) {
  if (!VF || !TranSyn || !ReadLong) return E_POINTER;
  return guarded([&] {
    std::vector<std::uint8_t> bytes;
    // VF decides the buffer. A byte array is copied and used as it is, while an integer array
    // gives a zeroed byte buffer with the same element count.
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
      // An integer array keeps its length and gets each byte read widened into it. For example, 3
      // bytes read into a 5-element array change the first three elements and leave the last two
      // as they were.
      if (auto* ints = std::get_if<std::vector<std::int32_t>>(VF))
        for (std::size_t i = 0; i < static_cast<std::size_t>(*ReadLong); ++i) (*ints)[i] = bytes[i];
      else
        *VF = std::move(bytes);
    }
  });
}

HRESULT TSorvane::FindByIndex(i32 IndexArg, Variant* Tag, Variant* VR, Variant* VL,
                              Variant* ElemLevel, Variant* IsHaveFound) {
  if (!Tag || !VR || !VL || !ElemLevel || !IsHaveFound) return E_POINTER;
  *IsHaveFound = false;
  // IsHaveFound is already false, so an exception leaves it false. The header fields are written
  // back even when nothing is found.
  return guarded([&] {
    dicom::AccessHeader h;
    const bool found = controller_->access.FindByIndex(IndexArg, h.Tag, h.VR, h.VL, h.ElemLevel);
    h.put(Tag, VR, VL, ElemLevel);
    *IsHaveFound = found;
  });
}

HRESULT TSorvane::SaveDicom(const wstr& FileName, i32* succeed) {
  // succeed is -1 for a failed save and otherwise the result's value. A null succeed answers
  // E_POINTER before anything runs.
  return guarded(succeed, [&] { return controller_->access.SaveDicom(FileName); });
}

HRESULT TSorvane::SaveDicomDialog(i32* succeed) {
  return guarded(succeed, [&] { return controller_->access.SaveDicomDialog(); });
}

HRESULT TSorvane::FindMetaElem(i32 Tag, Variant* VR, Variant* VL, i32* ReadLong) {
  if (!VR || !VL || !ReadLong) return E_POINTER;
  *ReadLong = -1;
  // A failure answers -1.
  (void)guarded([&] {
    std::u16string vr;
    // VL reads -1 unless the lookup writes a length into vl.
    std::int32_t vl = -1;
    *ReadLong = controller_->access.FindMetaElem(Tag, vr, vl);
    *VR = vr;
    *VL = vl;
  });
  // The guard's result is dropped, so even a thrown failure answers S_OK. Its reason stays
  // readable through lastFailureReason.
  return S_OK;
}

HRESULT TSorvane::GetPreamble(Variant* Preamble) {
  if (!Preamble) return E_POINTER;
  return guarded([&] {
    // Only a byte array supplied by the caller is filled. Any other kind of value leaves Preamble
    // as it is and still answers S_OK.
    if (auto* array = std::get_if<std::vector<std::uint8_t>>(Preamble))
      controller_->access.GetPreamble(*array);
  });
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
  // When valueBytes cannot turn VF into bytes for VL, the member answers S_OK with succeed still
  // false.
  const std::optional<std::vector<std::uint8_t>> bytes = valueBytes(VF, VL, false);
  if (!bytes) return S_OK;
  // A failure answers false.
  (void)guarded([&] { *succeed = controller_->access.SetMetaElem(Tag, *bytes, VL); });
  return S_OK;
}

HRESULT TSorvane::SaveAsDicom(const wstr& FileName, i32 TranSynIndex, bool IncludeGroupLengths,
                              bool IncludeFileMeta, bool IsCurrentFrame, i32 JpegQt,
                              i32 PlanarConfiguration, Variant* succeed) {
  // The save options are gathered into one record for the core writer.
  dicom::SaveAsDicomArgs args;
  args.TranSynIndex = TranSynIndex;
  args.IncludeGroupLengths = IncludeGroupLengths;
  args.IncludeFileMeta = IncludeFileMeta;
  args.IsCurrentFrame = IsCurrentFrame;
  args.JpegQt = JpegQt;
  args.PlanarConfiguration = PlanarConfiguration;
  // The UTF-16 file name becomes the UTF-8 path the core writer takes.
  const std::string path = platform::utf16ToUtf8(FileName, platform::TextErrorMode::Replace);
  // This is the Variant form of the guard: succeed is false first, then true only if the save
  // succeeded. A null succeed answers E_POINTER.
  return guarded(succeed, [&] { return viewer::SaveAsDicom(*controller_, path, args); });
}

}  // namespace velmora::viewer
