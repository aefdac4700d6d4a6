#include "dicom/writer/save_source.h"

#include "dicom/core/byte_order.h"
#include "dicom/core/dcm_tags.h"
#include "dicom/core/dcmelemfun.h"
#include "dicom/core/transfer_syntax.h"

namespace velmora::dicom {

SaveSource MakeSaveSource(const DcmCoreState& core) {
  SaveSource s;
  s.DataSet = core.DataSet.get();
  s.FileMeta = &core.FileMeta;
  s.TransferSyntax = core.TransferSyntax;
  s.Rows = core.Rows;
  s.Columns = core.Columns;
  s.SamplesPerPixel = core.SamplesPerPixel;
  s.BitsAllocated = core.BitsAllocated;
  s.BitsStored = core.BitsAllocated;
  s.NumberOfFrames = core.NumberOfFrames;
  s.FrameList = &core.FrameList;
  if (!core.DataSet) return s;
  const bool bigEndian = core.TransferSyntax == kExplicitVRBigEndian;
  for (const TDcmElem& e : core.DataSet->ElemList) {
    if (e.ElemLevel != 0) continue;
    const bool twoBytes = e.VL >= 2 && e.VF.size() >= 2;
    if (e.Tag == kBitsStoredTag && twoBytes) s.BitsStored = LoadUInt16(e.VF.data(), bigEndian);
    if (e.Tag == kPixelRepresentationTag && twoBytes)
      s.PixelRepresentation = LoadUInt16(e.VF.data(), bigEndian);
    if (e.Tag == kPhotometricTag) s.Photometric = TrimBlanks(ElemValueToStr(e));
  }
  return s;
}

}  // namespace velmora::dicom
