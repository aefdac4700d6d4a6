#pragma once
// The Part 10 reader: recognises how a file begins (preamble, "DICM" and file meta; a bare
// transfer syntax element; or a bare data set), reads the meta, decides the transfer syntax,
// reads the data set into the flat element list and cuts native pixel data into frames.
// Encapsulated pixel data stays in the data set as fragment items for the codecs.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "dicom/core/dcm_core_state.h"
#include "dicom/core/dcmelemfun.h"

namespace velmora::dicom {

struct DcmParseOptions {
  // Reads the image attributes before native frames are cut; it must leave Rows, Columns,
  // SamplesPerPixel, BitsAllocated, NumberOfFrames and SharedChroma in the state. Empty:
  // ReadFrameGeometry.
  std::function<void(DcmCoreState&)> getCriticalDataElem;
  // Sequences nested deeper than this fail the parse.
  int maxSequenceDepth = 128;
  // A frame larger than this fails the parse instead of being allocated.
  uint64_t maxFrameBytes = uint64_t{1} << 30;
  // False: native pixel data is left unread (the data set alone, as a walk of the elements needs).
  bool cutNativeFrames = true;
  // Called while native frames are copied: the input before `end` is not read again.
  std::function<void(size_t end)> inputConsumed;
  // Called when native pixel data holds fewer bytes than Number of Frames and the geometry say:
  // frames are missing, or the last one's tail was filled with zeros.
  std::function<void()> pixelDataShort;
};

// Parses a whole file held in memory into `state`: 0 on success, -1 on failure (then `message`,
// when given, receives the reader's text and the state is reset).
int ParseDicomFile(ByteSpan bytes, DcmCoreState& state, const DcmParseOptions& options = {},
                   std::string* message = nullptr);

// Parses the data set of a file of `fileSize` bytes whose first part `head` holds every element
// up to the pixel data value; native pixel values are not read. 0 or -1 as ParseDicomFile.
int ParseDicomHead(ByteSpan head, size_t fileSize, DcmCoreState& state,
                   const DcmParseOptions& options = {}, std::string* message = nullptr);

// Reads the file at `path` and parses it, handing the pixel bytes back to the system as they are
// copied into frames (peak memory stays near the file's size). 0 or -1 as ParseDicomFile.
int LoadDicomFile(const std::string& path, DcmCoreState& state, const DcmParseOptions& options = {},
                  std::string* message = nullptr);

// The file meta step alone: the TransferSyntaxCode, or -1 on a read error; `offset` receives
// where the data set begins.
int ReadFileMeta(ByteSpan bytes, DcmCoreState& state, size_t& offset);

// The transfer syntax of a data set without meta, from its first three elements: 1, 2, 3, or 0
// when no rule matches; -1 when the data ends inside them.
int GuessTransferSyntax(ByteSpan bytes);

// The body readers: 0, or -1 on an error. Each replaces state.DataSet. For the native syntaxes
// `offset` ends at the start of the top-level pixel data value, or at the end of the data.
int ReadImplicitLEDataSet(ByteSpan bytes, size_t& offset, DcmCoreState& state);
int ReadExplicitLEDataSet(ByteSpan bytes, size_t& offset, DcmCoreState& state);
int ReadExplicitBEDataSet(ByteSpan bytes, size_t& offset, DcmCoreState& state);
// The body reader of state.TransferSyntax (any other code fails). As long values (not a native
// pixel value) are copied out, `consumed` is told that the input before `end` is not read again.
int ReadDataSetBody(ByteSpan bytes, size_t& offset, DcmCoreState& state,
                    const std::function<void(size_t end)>& consumed);

// Removes group lengths (gggg,0000) and trailing padding (FFFC,FFFC) at every level; true when a
// group length was among them.
bool RemoveGroupLengthsAndPadding(TDcmDataSet& dataSet);

// Native frames of an explicit VR big endian data set brought to little-endian samples, as the
// frame list's users expect; other data sets are left as they are.
void FramesToLittleEndian(DcmCoreState& state);

// "The file holds no image." and, when the data set holds pixel data of a kind that is not read
// (float or double float pixel data), what it holds.
std::string NoImageMessage(const TDcmDataSet* dataSet);

// Default image attribute reader: Rows, Columns, SamplesPerPixel, BitsAllocated, NumberOfFrames
// and SharedChroma (from the photometric interpretation), read by the viewer's load rule
// (ReadImageAttributeValues).
void ReadFrameGeometry(DcmCoreState& state);

}  // namespace velmora::dicom
