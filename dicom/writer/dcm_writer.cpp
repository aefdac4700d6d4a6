#include "dicom/writer/dcm_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "core/atomic_file.h"
#include "dicom/codec/dicom_rle.h"
#include "dicom/codec/jpeg_codec.h"
#include "dicom/core/byte_order.h"
#include "dicom/core/dcm_tags.h"
#include "dicom/core/default_file_meta.h"
#include "dicom/core/element_lookup.h"
#include "dicom/core/image_attribute_values.h"
#include "dicom/core/transfer_syntax.h"
#include "dicom/io/dcm_reader.h"
#include "dicom/writer/save_data_set.h"

namespace velmora::dicom {

namespace {

struct MetaRow {
  uint16_t element;
  const char* defaultVR;
  bool onlyWhenSet;  // copied only when the owner's value is not empty
};

// The save meta after (0002,0000), (0002,0001) and, at (0002,0010), the transfer syntax.
constexpr MetaRow kCopiedMeta[] = {
    {0x0002, "UI", false}, {0x0003, "UI", false}, {0x0012, "UI", false}, {0x0013, "SH", false},
    {0x0016, "AE", false}, {0x0100, "UI", true},  {0x0102, "OB", true},
};

bool isItemOrDelimiter(const TDcmElem& r) {
  return r.VR.empty() &&
         (r.Tag == kItemTag || r.Tag == kItemDelimitationTag || r.Tag == kSequenceDelimitationTag);
}

uint32_t lengthField(int32_t vl) {
  return vl < 0 ? kUndefinedLengthField : static_cast<uint32_t>(vl);
}

// The length field written for a record: even, 0 for delimiters, undefined kept.
uint32_t writtenLengthField(const TDcmElem& r) {
  if (isItemOrDelimiter(r) && r.Tag != kItemTag) return 0;
  return r.VL < 0 ? kUndefinedLengthField : static_cast<uint32_t>(WrittenValueLength(r));
}

// The value and, after an odd one, its pad byte.
void writeEvenValue(ByteVector& out, size_t& pos, const TDcmElem& r, int source, int target) {
  WriteValue(out, pos, r.VR, r.VL, source, target, r.VF);
  if (r.VL > 0 && r.VL % 2 != 0) {
    const ByteVector pad{ValuePadByte(r.VR)};
    WriteValue(out, pos, "OB", 1, source, source, pad);
  }
}

const TDcmElem* findTopLevel(const TDcmDataSet* dataSet, uint32_t tag) {
  return dataSet ? FirstTopLevel(*dataSet, tag) : nullptr;
}

// A UID value from the data set, trimmed of its padding and padded again as files carry it.
ByteVector uidValue(const TDcmElem& r) { return WrittenUIDValue(TrimBlanks(ElemValueToStr(r))); }

template <bool BigEndian>
void writeExplicit(ByteVector& out, size_t& pos, const TDcmElem& r, int source, int target) {
  auto tag = [&](uint32_t t) { BigEndian ? WriteTagBE(out, pos, t) : WriteTagLE(out, pos, t); };
  auto u32 = [&](uint32_t v) {
    BigEndian ? WriteUInt32BE(out, pos, v) : WriteUInt32LE(out, pos, v);
  };
  auto u16 = [&](uint16_t v) {
    BigEndian ? WriteUInt16BE(out, pos, v) : WriteUInt16LE(out, pos, v);
  };
  tag(r.Tag);
  if (isItemOrDelimiter(r)) {
    u32(writtenLengthField(r));
    return;
  }
  // Top-level pixel data takes a 32-bit length whatever its VR; one read with a VR that has only a
  // 16-bit length field (a damaged file) is written UN, so readers find the length written.
  const bool pixelData = r.Tag == kPixelDataTag && r.ElemLevel == 0;
  WriteVR(out, pos, pixelData && !IsLongVR(r.VR) ? std::string_view("UN") : std::string_view(r.VR));
  if (pixelData || r.VR == "SQ") {
    u32(writtenLengthField(r));
    return;
  }
  if (IsLongVR(r.VR)) {
    u32(writtenLengthField(r));
  } else if (r.VL % 2 != 0 && r.VL == 0xFFFF) {
    u16(0xFFFF);  // no room for a pad byte in the 16-bit field
    WriteValue(out, pos, r.VR, r.VL, source, target, r.VF);
    return;
  } else {
    u16(static_cast<uint16_t>(writtenLengthField(r)));
  }
  writeEvenValue(out, pos, r, source, target);
}

bool isNativeTarget(int target) { return target >= 1 && target <= 3; }

// Everything a save needs, built before any file is touched.
struct PreparedSave {
  int target = 0;
  ByteVector head;  // preamble, meta, data set and (compressed targets) the fragments
  std::vector<std::span<const uint8_t>> frames;  // native targets: appended after `head`
  // Compressed targets: the items after the pixel data element, each an 8-byte header and the
  // fragment's bytes, written from the save copy without another copy.
  TDcmDataSet copy;
  ByteVector itemHeaders;
  std::vector<std::span<const uint8_t>> tail;
  ByteVector trailer;           // the elements after the pixel data
  std::vector<uint8_t> packed;  // frames of 1-bit data that do not end on a byte, bit after bit
  bool planar = false;
  size_t swapUnit = 0;     // big-endian target: the bytes of each sample reversed
  bool padPixels = false;  // one 00 byte after an odd pixel value
  // Compressed frames encoded while they are written: `tail` then holds the offset table's item
  // header, its zeros and the sequence delimiter.
  bool deferred = false;
  bool markedLossy = false;  // this save compresses lossy and says so
  size_t ratioAt = 0;  // deferred lossy JPEG: where in `head` the compression ratio's value lies
};

// Frames whose bits do not fill their last byte follow each other without a gap.
void packFrames(PreparedSave& save, uint64_t frameBits) {
  save.packed.assign(static_cast<size_t>((frameBits * save.frames.size() + 7) / 8), 0);
  uint64_t bit = 0;
  for (std::span<const uint8_t> frame : save.frames) {
    for (uint64_t i = 0; i < frameBits; ++i, ++bit) {
      if ((frame[i / 8] >> (i % 8)) & 1u)
        save.packed[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
    }
  }
  save.frames = {std::span<const uint8_t>(save.packed)};
}

bool fail(std::string* message, const std::string& why) {
  if (message) *message = why;
  return false;
}

bool isCompressedTarget(int target) {
  return target == kJpegBaseline || target == kJpegExtended || target == kRleLossless;
}

// The meta a file without one is read back with: the target's transfer syntax named.
ByteVector metaNaming(int target) {
  TFileMeta meta;
  ByteVector out;
  if (BuildSaveMeta(meta, MakeDefaultFileMeta(), target) != 0) return out;
  out.resize(static_cast<size_t>(meta.MetaInfoSize()));
  std::memcpy(out.data(), meta.Preamble.data(), meta.Preamble.size());
  std::memcpy(out.data() + meta.Preamble.size(), meta.Prefix.data(), meta.Prefix.size());
  size_t pos = meta.Preamble.size() + meta.Prefix.size();
  for (const TDcmElem& r : meta.ElemList)
    WriteElemExplicitLE(out, pos, r, kExplicitVRLittleEndian, kExplicitVRLittleEndian);
  return out;
}

uint64_t frameBitsOf(const DcmCoreState& g) {
  return uint64_t{g.Rows} * g.Columns * static_cast<uint64_t>(std::max(g.SamplesPerPixel, 0)) *
         static_cast<uint64_t>(std::max(g.BitsAllocated, 0));
}

bool sameGeometry(const DcmCoreState& a, const DcmCoreState& b) {
  return a.Rows == b.Rows && a.Columns == b.Columns && a.SamplesPerPixel == b.SamplesPerPixel &&
         a.BitsAllocated == b.BitsAllocated && a.NumberOfFrames == b.NumberOfFrames;
}

bool nearlyEqual(double a, double b) {
  return std::abs(a - b) <= 1e-6 * std::max({1.0, std::abs(a), std::abs(b)});
}

// The values the viewer shows a grey image by, read as it reads them: a save keeps them, with the
// stored values written as `samples` says.
bool sameGreyMeaning(const SaveSource& source, const SavedSamples& samples, const TDcmDataSet& b,
                     bool bBigEndian) {
  ImageAttributeValues x;
  ImageAttributeValues y;
  constexpr int32_t kNoHighBit = -1;
  x.BitsStored = y.BitsStored = source.BitsStored;
  x.HighBit = y.HighBit = kNoHighBit;
  ReadImageAttributeValues(*source.DataSet, source.TransferSyntax == kExplicitVRBigEndian, x);
  ReadImageAttributeValues(b, bBigEndian, y);
  const bool grey = x.Photometric == "MONOCHROME1" || x.Photometric == "MONOCHROME2";
  const double intercept = x.RescaleIntercept - x.RescaleSlope * samples.valueOffset;
  const bool sameBits = samples.recoded
                            ? samples.BitsStored == y.BitsStored && samples.HighBit == y.HighBit
                            : x.BitsStored == y.BitsStored && x.HighBit == y.HighBit;
  return samples.PixelRepresentation == y.PixelRepresentation && x.RescaleSlope == y.RescaleSlope &&
         nearlyEqual(intercept, y.RescaleIntercept) && x.WindowCenter == y.WindowCenter &&
         x.WindowWidth == y.WindowWidth && (!grey || x.Photometric == y.Photometric) && sameBits;
}

// The first frame written, decoded as a reader of the written file decodes it: it must decode
// to the size the file's attributes give, and RLE to the frame itself.
bool firstFrameDecodes(const PreparedSave& save, const SaveSource& source,
                       const SaveAsDicomArgs& args, const DcmCoreState& back) {
  std::vector<uint8_t> encoded;
  std::span<const uint8_t> fragment;
  bool afterTable = false;
  bool inFragments = false;
  for (const TDcmElem& r : save.copy.ElemList) {
    if (r.Tag == kPixelDataTag && r.ElemLevel == 0) {
      inFragments = true;
    } else if (inFragments && r.Tag == kItemTag) {
      if (afterTable) {
        fragment = std::span<const uint8_t>(r.VF.data(), static_cast<size_t>(std::max(r.VL, 0)));
        break;
      }
      afterTable = true;
    }
  }
  const std::vector<std::span<const uint8_t>> frames = SaveFrames(source, args.IsCurrentFrame);
  if (frames.empty()) return false;
  if (fragment.empty()) {
    if (!save.deferred) return false;
    encoded = EncodeSaveFrame(frames[0], source, save.target, args.JpegQt);
    fragment = encoded;
  }
  const int bits = back.BitsAllocated;
  const int spp = back.SamplesPerPixel;
  if (!((bits == 8 && (spp == 1 || spp == 3)) || (bits == 16 && spp == 1))) return false;
  std::vector<uint8_t> frame(size_t{back.Rows} * back.Columns * spp * (bits / 8), 0);
  if (save.target == kRleLossless) {
    return DecodeRle(fragment, frame, back.Columns, bits * spp, back.Rows) &&
           std::equal(frame.begin(), frame.end(), frames[0].begin(), frames[0].end());
  }
  if (bits == 16) return static_cast<bool>(DecodeJpeg12(fragment, frame));
  return static_cast<bool>(
      DecodeJpeg8(fragment, frame, spp == 3 ? JpegColourSpace::Rgb : JpegColourSpace::Grayscale));
}

// The written data set read back as the reader reads a file: it parses, and gives the image
// geometry that the save copy holds and the frames written fill. Values that mean something else
// once written (a VR implicit VR cannot carry, an attribute given twice) fail the save here.
bool readsBack(PreparedSave& save, const SaveSource& source, const SaveAsDicomArgs& args,
               bool hasPixelData, std::string* message) {
  // A file without meta is read back as written where its syntax can be told from the data set
  // (the native syntaxes); a compressed one only names its syntax in the meta.
  const bool namedByMeta = args.IncludeFileMeta || isNativeTarget(save.target);
  ByteVector bytes = namedByMeta ? ByteVector{} : metaNaming(save.target);
  bytes.insert(bytes.end(), save.head.begin(), save.head.end());
  uint64_t fileSize = 0;
  if (hasPixelData && isCompressedTarget(save.target)) {
    // Only the data set is checked: an empty offset table stands in for the fragments.
    size_t pos = bytes.size();
    WriteTagLE(bytes, pos, kItemTag);
    WriteUInt32LE(bytes, pos, 0);
    WriteTagLE(bytes, pos, kSequenceDelimitationTag);
    WriteUInt32LE(bytes, pos, 0);
    fileSize = bytes.size();
  } else {
    fileSize = bytes.size() + (save.padPixels ? 1 : 0) + save.trailer.size();
    for (std::span<const uint8_t> frame : save.frames) fileSize += frame.size();
  }
  DcmCoreState back;
  std::string why;
  if (ParseDicomHead(bytes, static_cast<size_t>(fileSize), back, {}, &why) != 0)
    return fail(message, "the file written would not load again: " + why);
  if (back.TransferSyntax != save.target) {
    return fail(message, args.IncludeFileMeta
                             ? "the file written would load in another transfer syntax"
                             : "without file meta the file written would be read in another "
                               "transfer syntax: its first elements do not tell the syntax");
  }
  if (!hasPixelData) return true;

  DcmCoreState meant;
  meant.TransferSyntax = source.TransferSyntax;
  meant.DataSet = std::make_unique<TDcmDataSet>();
  meant.DataSet->ElemList.swap(save.copy.ElemList);  // the elements stay where they are
  ReadFrameGeometry(meant);
  save.copy.ElemList.swap(meant.DataSet->ElemList);
  const bool framesFit = save.frames.empty() || isCompressedTarget(save.target) ||
                         frameBitsOf(back) == FrameBits(source);
  if (!sameGeometry(back, meant) || !framesFit) {
    return fail(message,
                "the file written would load with other image attributes than its pixel data was "
                "written for (an attribute given twice, or with a VR the target cannot carry)");
  }
  const SavedSamples samples = SavedSampleLayout(source, save.target, args.IsCurrentFrame);
  if (source.DataSet && !sameGreyMeaning(source, samples, *back.DataSet,
                                         back.TransferSyntax == kExplicitVRBigEndian)) {
    return fail(message,
                "the file written would load with another photometric interpretation, pixel "
                "representation, bits stored, high bit, rescale or window than the image has (an "
                "attribute given twice with different values)");
  }
  if (isCompressedTarget(save.target) &&
      !SaveCopiesFragments(source, save.target, args.IsCurrentFrame) &&
      !firstFrameDecodes(save, source, args, back)) {
    return fail(message,
                "the first frame written would not decode to the image the file's attributes "
                "describe");
  }
  return true;
}

bool prepareSave(const SaveSource& source, const SaveAsDicomArgs& args, PreparedSave& save,
                 std::string* message, bool encodeWhileWriting = false) {
  if (!source.DataSet) return fail(message, "there is no data set");
  const int target = SaveTargetCode(args.TranSynIndex, source.BitsAllocated);
  if (target == 0) return fail(message, "the target transfer syntax cannot be written");
  if (target == kJpegExtended && source.BitsStored > 12) {
    return fail(message, "12-bit JPEG needs at most 12 bits stored");
  }
  save.target = target;
  const int sourceCode = source.TransferSyntax;

  TDcmDataSet& copy = save.copy;
  // The group length of the pixel data's group needs the fragments' sizes before they are written.
  save.deferred = encodeWhileWriting && isCompressedTarget(target) && !args.IncludeGroupLengths &&
                  !SaveCopiesFragments(source, target, args.IsCurrentFrame);
  if (BuildSaveDataSet(copy, source, args.PlanarConfiguration, args.JpegQt, args.IsCurrentFrame,
                       target, message, save.deferred) != 0) {
    return false;
  }
  // Without group lengths the ratio has one width whether it is known now or written over its
  // placeholder once the frames are (two saves of one image give the same bytes).
  save.markedLossy = (target == kJpegBaseline || target == kJpegExtended) &&
                     !SaveCopiesFragments(source, target, args.IsCurrentFrame) &&
                     findTopLevel(&copy, kPixelDataTag) != nullptr;
  if (save.markedLossy && !args.IncludeGroupLengths) PadLossyRatio(copy.ElemList);
  if (args.IncludeGroupLengths) InsertGroupLengths(copy, target, sourceCode);

  TFileMeta saveMeta;
  int32_t metaSize = 0;
  if (args.IncludeFileMeta) {
    const TFileMeta defaultMeta = MakeDefaultFileMeta();
    // A save that is a new instance names it in the meta too.
    const TDcmElem* before = findTopLevel(source.DataSet, kSOPInstanceUIDTag);
    const TDcmElem* after = findTopLevel(&copy, kSOPInstanceUIDTag);
    const bool renewed = after && (!before || uidValue(*before) != uidValue(*after));
    if (BuildSaveMeta(saveMeta, source.FileMeta ? *source.FileMeta : defaultMeta, target, &copy,
                      renewed) != 0) {
      return fail(message, "the file meta information cannot be built");
    }
    metaSize = saveMeta.MetaInfoSize();
  }

  // Records before and with the pixel data element go into `head`, the fragments of a compressed
  // target into `tail`, the elements after them into `trailer`.
  enum class Part { Head, Fragments, Trailer };
  auto nextPart = [](Part part, const TDcmElem& r) {
    if (part == Part::Head && r.Tag == kPixelDataTag && r.ElemLevel == 0) {
      return r.VL == kUndefinedLength ? Part::Fragments : Part::Trailer;
    }
    if (part == Part::Fragments && r.Tag == kSequenceDelimitationTag && r.ElemLevel == 1)
      return Part::Trailer;
    return part;
  };
  // Size the buffers once.
  int64_t size = metaSize;
  int64_t trailerSize = 0;
  size_t items = 0;
  Part part = Part::Head;
  for (const TDcmElem& r : copy.ElemList) {
    if (part == Part::Fragments) {
      ++items;
    } else {
      (part == Part::Head ? size : trailerSize) += EncodedRecordSize(r, target);
    }
    part = nextPart(part, r);
  }
  save.itemHeaders.resize(8 * items);
  save.trailer.resize(static_cast<size_t>(trailerSize));
  size_t itemPos = 0;
  size_t trailerPos = 0;
  ByteVector& out = save.head;
  out.resize(static_cast<size_t>(size));
  size_t pos = 0;
  if (args.IncludeFileMeta) {
    std::memcpy(out.data(), saveMeta.Preamble.data(), saveMeta.Preamble.size());
    std::memcpy(out.data() + saveMeta.Preamble.size(), saveMeta.Prefix.data(),
                saveMeta.Prefix.size());
    pos = saveMeta.Preamble.size() + saveMeta.Prefix.size();
    for (const TDcmElem& r : saveMeta.ElemList) {
      WriteElemExplicitLE(out, pos, r, kExplicitVRLittleEndian, kExplicitVRLittleEndian);
    }
  }
  const TDcmElem* pixelData = nullptr;
  part = Part::Head;
  for (TDcmElem& r : copy.ElemList) {
    const Part at = part;
    part = nextPart(part, r);
    if (at == Part::Fragments) {  // fragments of a compressed target: always little endian
      const size_t header = itemPos;
      WriteTagLE(save.itemHeaders, itemPos, r.Tag);
      WriteUInt32LE(save.itemHeaders, itemPos, lengthField(r.VL));
      save.tail.emplace_back(save.itemHeaders.data() + header, 8);
      if (r.VL > 0) {
        r.VF.resize(static_cast<size_t>(r.VL), 0);  // a short value is padded with zeros
        save.tail.emplace_back(r.VF.data(), r.VF.size());
      }
      continue;
    }
    ByteVector& to = at == Part::Head ? out : save.trailer;
    size_t& toPos = at == Part::Head ? pos : trailerPos;
    switch (target) {
      case kImplicitVRLittleEndian:
        WriteElemImplicitLE(to, toPos, r, sourceCode, target);
        break;
      case kExplicitVRBigEndian:
        WriteElemExplicitBE(to, toPos, r, sourceCode, target);
        break;
      default:
        WriteElemExplicitLE(to, toPos, r, sourceCode, target);
        break;
    }
    if (r.Tag == kPixelDataTag && r.ElemLevel == 0) pixelData = &r;
    if (save.markedLossy && r.Tag == kLossyImageCompressionRatioTag && r.ElemLevel == 0 &&
        at == Part::Head)
      save.ratioAt = toPos - static_cast<size_t>(r.VL);
  }
  save.trailer.resize(trailerPos);
  out.resize(pos);

  if (pixelData && isNativeTarget(target)) {
    const FrameBuffers& frames = *source.FrameList;  // checked by BuildSaveDataSet
    if (args.IsCurrentFrame) {
      save.frames.emplace_back(frames[static_cast<size_t>(source.CurrentFrame - 1)]);
    } else {
      for (const auto& frame : frames) save.frames.emplace_back(frame);
    }
    save.padPixels = NativePixelBytes(source, save.frames.size()) % 2 != 0;
    if (FrameBits(source) % 8 != 0 && save.frames.size() > 1) packFrames(save, FrameBits(source));
    if (target == kExplicitVRBigEndian && source.BitsAllocated >= 16 &&
        source.BitsAllocated % 8 == 0) {
      save.swapUnit = static_cast<size_t>(source.BitsAllocated / 8);
    }
    const TDcmElem* planar = findTopLevel(&copy, kPlanarConfigurationTag);
    save.planar = source.BitsAllocated == 8 && source.SamplesPerPixel == 3 &&
                  args.PlanarConfiguration == 1 && planar != nullptr;
  }
  // Nothing to compress without pixel data: the data set alone goes out under the target syntax.
  if (!pixelData) save.deferred = false;
  return readsBack(save, source, args, pixelData != nullptr, message);
}

// Hands the pixel values to `sink` frame by frame; swapped or planar frames pass through one
// scratch buffer.
template <typename Sink>
bool emitPixelValues(const PreparedSave& save, Sink&& sink) {
  std::vector<uint8_t> scratch;
  for (std::span<const uint8_t> frame : save.frames) {
    if (save.swapUnit > 1) {
      scratch.resize(frame.size());
      SwapUnits(frame, scratch, save.swapUnit);
      if (!sink(std::span<const uint8_t>(scratch))) return false;
    } else if (save.planar) {
      const size_t pixels = frame.size() / 3;
      scratch.resize(frame.size());
      uint8_t* r = scratch.data();
      uint8_t* g = r + pixels;
      uint8_t* b = g + pixels;
      for (size_t i = 0; i < pixels; ++i) {
        r[i] = frame[3 * i];
        g[i] = frame[3 * i + 1];
        b[i] = frame[3 * i + 2];
      }
      if (!sink(std::span<const uint8_t>(scratch))) return false;
    } else if (!sink(frame)) {
      return false;
    }
  }
  static constexpr uint8_t kPad[1] = {0};
  return !save.padPixels || sink(std::span<const uint8_t>(kPad));
}

}  // namespace

int SaveTargetCode(int TranSynIndex, int BitsAllocated) {
  switch (TranSynIndex) {
    case kImplicitVRLittleEndian:
    case kExplicitVRLittleEndian:
    case kExplicitVRBigEndian:
    case kRleLossless:
      return TranSynIndex;
    case kJpegBaseline:
    case kJpegExtended:
      return BitsAllocated == 16 ? kJpegExtended : kJpegBaseline;
    default:
      return 0;
  }
}

int BuildSaveMeta(TFileMeta& saveMeta, const TFileMeta& controlMeta, int target,
                  const TDcmDataSet* dataSet, bool instanceFromDataSet) {
  try {
    const std::string uid = UIDOfTransferSyntaxCode(target);
    if (uid.empty()) return -1;
    saveMeta = TFileMeta{};
    saveMeta.ElemList.push_back(TDcmElem{kMetaGroupLengthTag, "UL", 4, ByteVector(4, 0), 0, 0});
    saveMeta.ElemList.push_back(
        TDcmElem{PackTag(kMetaGroup, 0x0001), "OB", 2, ByteVector{0x00, 0x01}, 0, 0});
    auto copied = [&](const MetaRow& row) {
      const uint32_t tag = PackTag(kMetaGroup, row.element);
      for (const TDcmElem& e : controlMeta.ElemList) {
        if (e.Tag == tag) {
          TDcmElem copy = e;
          copy.GroupMark = 0;
          copy.ElemLevel = 0;
          if (copy.VL < 0) copy.VL = 0;
          copy.VF.resize(static_cast<size_t>(copy.VL), 0);
          if (copy.VL % 2 != 0) {
            copy.VF.push_back(IsTextVR(copy.VR) ? ' ' : 0);
            ++copy.VL;
          }
          if (copy.VR == "UI") UseWrittenUIDPadding(copy.VF);
          return copy;
        }
      }
      return TDcmElem{tag, row.defaultVR, 0, {}, 0, 0};
    };
    auto fill = [&](TDcmElem& e, ByteVector value) {
      if (e.VL != 0 || value.empty()) return;
      e.VL = static_cast<int32_t>(value.size());
      e.VF = std::move(value);
    };
    for (const MetaRow& row : kCopiedMeta) {
      if (row.element == 0x0012) {
        saveMeta.ElemList.push_back(
            TDcmElem{kTransferSyntaxUIDTag, "UI", 0, WrittenUIDValue(uid), 0, 0});
        saveMeta.ElemList.back().VL = static_cast<int32_t>(saveMeta.ElemList.back().VF.size());
      }
      TDcmElem e = copied(row);
      if (row.onlyWhenSet && e.VL == 0) continue;
      if (e.Tag == kMediaStorageSOPClassUIDTag) {
        if (const TDcmElem* c = findTopLevel(dataSet, kSOPClassUIDTag)) fill(e, uidValue(*c));
      } else if (e.Tag == kMediaStorageSOPInstanceUIDTag) {
        if (instanceFromDataSet) e.VL = 0;
        if (const TDcmElem* i = findTopLevel(dataSet, kSOPInstanceUIDTag)) fill(e, uidValue(*i));
      } else if (e.Tag == kImplementationClassUIDTag) {
        fill(e, WrittenUIDValue(kImplementationClassUID));
      }
      saveMeta.ElemList.push_back(std::move(e));
    }
    const int32_t groupLength = saveMeta.MetaInfoSize() - 144;
    size_t pos = 0;
    WriteUInt32LE(saveMeta.ElemList[0].VF, pos, static_cast<uint32_t>(groupLength));
    saveMeta.SetCurIndex(0);
    return 0;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

void WriteElemImplicitLE(ByteVector& out, size_t& pos, const TDcmElem& r, int sourceCode,
                         int targetCode) {
  WriteTagLE(out, pos, r.Tag);
  WriteUInt32LE(out, pos, writtenLengthField(r));
  if (isItemOrDelimiter(r) || r.VR == "SQ" || (r.Tag == kPixelDataTag && r.ElemLevel == 0)) return;
  writeEvenValue(out, pos, r, sourceCode, targetCode);
}

void WriteElemExplicitLE(ByteVector& out, size_t& pos, const TDcmElem& r, int sourceCode,
                         int targetCode) {
  writeExplicit<false>(out, pos, r, sourceCode, targetCode);
}

void WriteElemExplicitBE(ByteVector& out, size_t& pos, const TDcmElem& r, int sourceCode,
                         int targetCode) {
  writeExplicit<true>(out, pos, r, sourceCode, targetCode);
}

namespace {

// Compressed frames one at a time: each is encoded, written and let go, and the offset table
// is filled in at the end.
bool writeEncodedFrames(platform::AtomicFileWriter& file, PreparedSave& save,
                        const SaveSource& source, const SaveAsDicomArgs& args) {
  if (!file.write(save.head) || !file.write(save.tail[0]) || !file.write(save.tail[1]))
    return false;
  ByteVector offsets;
  size_t at = 0;
  uint64_t offset = 0;
  uint64_t compressed = 0;
  const auto frames = SaveFrames(source, args.IsCurrentFrame);
  for (std::span<const uint8_t> frame : frames) {
    if (offset > UINT32_MAX) throw SaveError("the pixel data is too large");
    WriteUInt32LE(offsets, at, static_cast<uint32_t>(offset));
    const ByteVector fragment = EncodeSaveFrame(frame, source, save.target, args.JpegQt);
    ByteVector header;
    size_t pos = 0;
    WriteTagLE(header, pos, kItemTag);
    WriteUInt32LE(header, pos, static_cast<uint32_t>(fragment.size()));
    const std::span<const uint8_t> parts[] = {header, fragment};
    if (!file.write(parts)) return false;
    offset += 8 + fragment.size();
    compressed += fragment.size();
  }
  if (!file.write(save.tail[2]) || !file.write(save.trailer) ||
      !file.writeAt(save.head.size() + 8, offsets)) {
    return false;
  }
  if (save.ratioAt == 0) return true;
  FillLossyRatio(save.copy.ElemList, NativePixelBytes(source, frames.size()), compressed, true);
  const TDcmElem* ratio = findTopLevel(&save.copy, kLossyImageCompressionRatioTag);
  return ratio && file.writeAt(save.ratioAt, ratio->VF);
}

}  // namespace

bool SaveAsDicom(const std::filesystem::path& FileName, const SaveSource& source,
                 const SaveAsDicomArgs& args, std::string* message) {
  try {
    PreparedSave save;
    if (!prepareSave(source, args, save, message, true)) return false;
    platform::AtomicFileWriter file;
    if (!file.open(FileName)) return fail(message, file.error());
    bool written = false;
    if (save.deferred) {
      written = writeEncodedFrames(file, save, source, args);
    } else if (save.swapUnit <= 1 && !save.planar) {
      // Frames go out as they are: one gathered write for everything.
      static constexpr uint8_t kPad[1] = {0};
      std::vector<std::span<const uint8_t>> parts{save.head};
      parts.insert(parts.end(), save.tail.begin(), save.tail.end());
      parts.insert(parts.end(), save.frames.begin(), save.frames.end());
      if (save.padPixels) parts.emplace_back(kPad);
      parts.emplace_back(save.trailer);
      written = file.write(parts);
    } else {
      written = file.write(save.head) &&
                emitPixelValues(
                    save, [&](std::span<const uint8_t> bytes) { return file.write(bytes); }) &&
                file.write(save.trailer);
    }
    if (!written || !file.commit()) return fail(message, file.error());
    return true;
  } catch (const SaveError& e) {
    return fail(message, e.what());
  } catch (const std::bad_alloc&) {
    return fail(message, "out of memory");
  }
}

std::optional<ByteVector> EncodeDicomFile(const SaveSource& source, const SaveAsDicomArgs& args,
                                          std::string* message) {
  try {
    PreparedSave save;
    if (!prepareSave(source, args, save, message)) return std::nullopt;
    ByteVector bytes = std::move(save.head);
    for (std::span<const uint8_t> part : save.tail)
      bytes.insert(bytes.end(), part.begin(), part.end());
    emitPixelValues(save, [&](std::span<const uint8_t> part) {
      bytes.insert(bytes.end(), part.begin(), part.end());
      return true;
    });
    bytes.insert(bytes.end(), save.trailer.begin(), save.trailer.end());
    return bytes;
  } catch (const std::bad_alloc&) {
    fail(message, "out of memory");
    return std::nullopt;
  }
}

}  // namespace velmora::dicom
