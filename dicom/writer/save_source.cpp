#include "dicom/writer/save_source.h"

#include <algorithm>

#include "dicom/core/byte_order.h"
#include "dicom/core/dcm_tags.h"
#include "dicom/core/dcmelemfun.h"
#include "dicom/core/image_attribute_values.h"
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
  // Read as the viewer reads them on load.
  ImageAttributeValues v;
  v.BitsStored = s.BitsStored;
  v.HighBit = s.HighBit;
  ReadImageAttributeValues(*core.DataSet, core.TransferSyntax == kExplicitVRBigEndian, v);
  s.BitsStored = v.BitsStored;
  s.HighBit = v.HighBit;
  s.PixelRepresentation = v.PixelRepresentation;
  s.Photometric = v.Photometric.value_or("");
  s.FramesPlanar = v.PlanarConfiguration == 1;
  // The reader gives frames whose chroma two pixels shared interleaved; one sample is no layout.
  if (s.SamplesPerPixel < 2 || core.SharedChroma) s.FramesPlanar = false;
  return s;
}

int32_t StoredLowBit(const SaveSource& source) {
  if (source.HighBit < 0) return 0;
  // A data set without High Bit holds its stored values from bit 0.
  if (source.DataSet && std::none_of(source.DataSet->ElemList.begin(),
                                     source.DataSet->ElemList.end(), [](const TDcmElem& e) {
                                       return e.ElemLevel == 0 && e.Tag == kHighBitTag && e.VL > 0;
                                     })) {
    return 0;
  }
  return source.HighBit - source.BitsStored + 1;
}

}  // namespace velmora::dicom
