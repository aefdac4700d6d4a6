#pragma once
// What a parsed DICOM file leaves behind: the file meta, the data set, the transfer syntax, the
// two flags and the native frames. The viewer control owns one of these.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dicom/core/dcm_elem.h"
#include "dicom/core/default_file_meta.h"
#include "dicom/core/frame_bytes.h"

namespace velmora::dicom {

struct DcmCoreState {
  TFileMeta FileMeta = MakeDefaultFileMeta();
  std::unique_ptr<TDcmDataSet> DataSet;  // null when there is none
  int32_t TransferSyntax = 0;            // TransferSyntaxCode, 0 none
  std::string TransferSyntaxUID;
  bool HasFileMeta = false;
  bool HasGroupLengths = false;
  int32_t ParseLevel = 0;  // running nesting level while the reader walks sequences

  // Image geometry from the data set; the frame cutter sizes frames with it.
  uint16_t Rows = 0;
  uint16_t Columns = 0;
  int32_t SamplesPerPixel = 1;
  int32_t BitsAllocated = 0;
  int32_t NumberOfFrames = 1;
  // Each two pixels of a row share one Cb and one Cr (SharesChromaByPairs): native pixel data
  // holds Y1 Y2 Cb Cr per pair.
  bool SharedChroma = false;

  // One buffer per frame, in frame order: rows top-down, samples interleaved (frame n from 1 is
  // entry n - 1). Native frames keep the file's byte order and planar configuration; chroma shared
  // by two pixels is given to each of them (Y Cb Cr for every pixel).
  FrameBuffers FrameList;

  // Back to the state before any load: default meta, no data set, no frames.
  void ResetCore();
};

// YBR_FULL_422 and YBR_PARTIAL_422 (blanks trimmed): two pixels of a row stored as Y1 Y2 Cb Cr.
bool SharesChromaByPairs(std::string_view photometric);

// Replaces the meta by the default one and sets TransferSyntaxUID to implicit VR little endian.
void CreateDefaultFileMeta(DcmCoreState& state);

}  // namespace velmora::dicom
