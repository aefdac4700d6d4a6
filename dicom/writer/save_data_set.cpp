#include "dicom/writer/save_data_set.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <optional>
#include <string_view>

#include "dicom/codec/dicom_rle.h"
#include "dicom/codec/jpeg_codec.h"
#include "dicom/core/byte_order.h"
#include "dicom/core/dcm_data_dict.h"
#include "dicom/core/dcm_tags.h"
#include "dicom/core/dcmelemfun.h"
#include "dicom/core/default_file_meta.h"
#include "dicom/core/image_attribute_values.h"
#include "dicom/core/repeated_elements.h"
#include "dicom/core/stored_value.h"
#include "dicom/core/transfer_syntax.h"
#include "dicom/writer/derived_image.h"
#include "dicom/writer/overlay_bits.h"

namespace velmora::dicom {

namespace {

constexpr uint16_t kMaxShortLength = 0xFFFF;

[[noreturn]] void refuse(const std::string& why) { throw SaveError(why); }

bool isItemOrDelimiter(uint32_t tag) {
  return tag == kItemTag || tag == kItemDelimitationTag || tag == kSequenceDelimitationTag;
}

bool isTopLevelPixelData(const TDcmElem& r) { return r.Tag == kPixelDataTag && r.ElemLevel == 0; }

bool isCompressedTarget(int target) {
  return target == kJpegBaseline || target == kJpegExtended || target == kRleLossless;
}

bool isJpegSource(int code) { return code >= kJpegBaseline && code <= kJpegLosslessFirstOrder; }

// The VRs of the standard; any other is written as UN, whose 32-bit length every reader knows.
bool isStandardVR(std::string_view vr) {
  static constexpr std::string_view kStandard[] = {
      "AE", "AS", "AT", "CS", "DA", "DS", "DT", "FD", "FL", "IS", "LO", "LT",
      "OB", "OD", "OF", "OL", "OV", "OW", "PN", "SH", "SL", "SQ", "SS", "ST",
      "SV", "TM", "UC", "UI", "UL", "UN", "UR", "US", "UT", "UV"};
  return std::find(std::begin(kStandard), std::end(kStandard), vr) != std::end(kStandard);
}

// (gggg,0010-00FF) of a private group: a private creator, whose VR is LO.
bool isPrivateCreator(uint32_t tag) {
  const uint16_t group = GroupOfTag(tag);
  const uint16_t element = ElementOfTag(tag);
  return group % 2 == 1 && group > 0x0008 && group != 0xFFFF && element >= 0x0010 &&
         element <= 0x00FF;
}

// The dictionary VR of an element of a curve (50xx) or overlay (60xx) group, which the dictionary
// lists under 50FF and 60FF only (so implicit VR read them as UN); UN for other tags.
std::string_view repeatingGroupVR(uint32_t tag) {
  const uint16_t group = GroupOfTag(tag);
  const auto base = static_cast<uint16_t>(group & 0xFF00);
  if (group % 2 != 0 || (base != 0x5000 && base != 0x6000) || (group & 0x00FF) > 0x1E) return "UN";
  return GetVRByTag(PackTag(static_cast<uint16_t>(base | 0x00FF), ElementOfTag(tag)));
}

uint16_t read16(const TDcmElem& r, bool bigEndian) {
  if (r.VL < 2 || r.VF.size() < 2) refuse("an image attribute holds less than two bytes");
  return LoadUInt16(r.VF.data(), bigEndian);
}

void store16(TDcmElem& r, uint16_t value, bool bigEndian) {
  read16(r, bigEndian);  // the same length check
  StoreUInt16(r.VF.data(), value, bigEndian);
}

void storeText(TDcmElem& r, std::string_view text) {
  r.VF.assign(text.begin(), text.end());
  if (r.VF.size() % 2 != 0) r.VF.push_back(' ');
  r.VL = static_cast<int32_t>(r.VF.size());
}

std::string tagText(uint32_t tag) {
  char text[16];
  std::snprintf(text, sizeof text, "(%04X,%04X)", GroupOfTag(tag), ElementOfTag(tag));
  return text;
}

// Brings a copied record into the form the writer encodes: sequences and items of undefined
// length with zero-length delimiters, XS resolved, values of even length.
// `pixelRepresentation`: that of the image the record describes (an item of its own, such as
// an icon image, or the image).
void normalizeRecord(TDcmElem& r, const SaveSource& source, int target,
                     int32_t pixelRepresentation) {
  r.GroupMark = 0;
  if (r.VR.empty() && isItemOrDelimiter(r.Tag)) {
    r.VL = r.Tag == kItemTag ? kUndefinedLength : 0;
    r.VF.clear();
    return;
  }
  if (r.VR == "SQ") {
    r.VL = kUndefinedLength;
    r.VF.clear();
    return;
  }
  // US or SS by the image's Pixel Representation: implicit VR gave them the dictionary's US.
  const bool pixelVR = r.VR == "XS" || (source.TransferSyntax == kImplicitVRLittleEndian &&
                                        r.VR == "US" && IsPixelRepresentationVR(r.Tag));
  if (pixelVR) r.VR = pixelRepresentation == 1 ? "SS" : "US";
  if (!isStandardVR(r.VR)) r.VR = "UN";
  // What implicit VR could not say; a value LO's 16-bit length cannot hold stays UN.
  if (r.VR == "UN" && isPrivateCreator(r.Tag) && r.VL >= 0 && r.VL <= 0xFFFF) r.VR = "LO";
  if (r.VR == "UN" && source.TransferSyntax == kImplicitVRLittleEndian && r.VL >= 0) {
    const std::string_view vr = repeatingGroupVR(r.Tag);
    if (vr != "UN" && vr != "SQ" && (IsLongVR(vr) || r.VL <= kMaxShortLength)) r.VR = vr;
  }
  if (isTopLevelPixelData(r)) return;
  if (r.VL < 0) refuse("an element other than a sequence has an undefined length");
  if (target == kImplicitVRLittleEndian && r.VL > 0 && GetVRByTag(r.Tag) == "SQ") {
    // Implicit VR takes the dictionary's VR: the value would be read back as a sequence.
    refuse("element " + tagText(r.Tag) + " has VR " + r.VR +
           " where the dictionary has SQ; in implicit VR it would be read back as a sequence");
  }
  if (r.VF.size() != static_cast<size_t>(r.VL)) r.VF.resize(static_cast<size_t>(r.VL), 0);
  if (r.VL % 2 != 0) {
    r.VF.push_back(IsTextVR(r.VR) ? ' ' : 0);
    ++r.VL;
  }
  if (r.VR == "UI") UseWrittenUIDPadding(r.VF);
  if (target != kImplicitVRLittleEndian && !IsLongVR(r.VR) && r.VL > kMaxShortLength) {
    refuse("a value is too long for its VR's 16-bit length field");
  }
}

struct CopyPlan {
  int source = 0;
  int target = 0;
  bool bigEndian = false;
  bool currentOnly = false;
  bool copyFragments = false;  // encapsulated source already in the target syntax
  int planar = 0;
  int jpegQuality = 0;
  bool deferFragments = false;  // compressed frames left for the writer to encode
  SavedSamples samples;         // how grey samples are written
  double rescaleSlope = 1.0;
};

// Grey sample values that are numbers of the stored samples' kind: moved with them when signed
// samples are re-coded unsigned.
constexpr uint32_t kPixelValueTags[] = {
    0x00280106u, 0x00280107u,  // smallest / largest image pixel value
    0x00280108u, 0x00280109u,  // smallest / largest pixel value in series
    0x00280120u, 0x00280121u,  // pixel padding value / range limit
    0x00280104u, 0x00280105u,  // smallest / largest valid pixel value
    0x00280110u, 0x00280111u,  // smallest / largest image pixel value in plane
    0x00189810u,               // zero velocity pixel value
    0x00221452u,               // mapped pixel value
    0x00409211u, 0x00409216u,  // real world value last / first value mapped
    0x00603004u, 0x00603006u,  // histogram first / last bin value
};
// The double float range of a real world value mapping, in stored values as those above.
constexpr uint32_t kRealWorldDoubleRangeTags[] = {0x00409213u, 0x00409214u};
constexpr uint32_t kRealWorldInterceptTag = 0x00409224u;
constexpr uint32_t kRealWorldSlopeTag = 0x00409225u;
constexpr uint32_t kRescaleInterceptTag = 0x00281052u;
constexpr uint32_t kRescaleSlopeTag = 0x00281053u;
constexpr uint32_t kModalityLutSequenceTag = 0x00283000u;

// How the stored value sits in a grey sample of the source.
GraySamples sourceGreySamples(const SaveSource& s) {
  return GraySamples::Of(s.BitsAllocated, s.BitsStored, StoredLowBit(s) + s.BitsStored - 1,
                         s.PixelRepresentation == 1);
}

bool isJpegTarget(int target) { return target == kJpegBaseline || target == kJpegExtended; }

// Each 16-bit value of a pixel value attribute moved by the offset, written US.
void movePixelValues(TDcmElem& r, const SaveSource& s, const CopyPlan& plan) {
  const GraySamples grey = sourceGreySamples(s);
  for (size_t at = 0; at + 2 <= r.VF.size() && at + 2 <= static_cast<size_t>(r.VL); at += 2) {
    const int32_t value = grey.value(LoadUInt16(r.VF.data() + at, plan.bigEndian));
    StoreUInt16(r.VF.data() + at, static_cast<uint16_t>(value + plan.samples.valueOffset),
                plan.bigEndian);
  }
  r.VR = "US";
}

// A pixel value attribute at any level moved with re-coded samples.
void movePixelValue(TDcmElem& r, const SaveSource& s, const CopyPlan& plan) {
  if (plan.samples.valueOffset != 0 &&
      std::find(std::begin(kPixelValueTags), std::end(kPixelValueTags), r.Tag) !=
          std::end(kPixelValueTags)) {
    movePixelValues(r, s, plan);
  }
}

std::optional<double> loadDouble(const TDcmElem& r, bool bigEndian) {
  if (r.VR != "FD" || r.VL != 8 || r.VF.size() < 8) return std::nullopt;
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = r.VF[static_cast<size_t>(bigEndian ? 7 - i : i)];
  double value = 0;
  std::memcpy(&value, bytes, 8);
  return value;
}

void storeDouble(TDcmElem& r, double value, bool bigEndian) {
  uint8_t bytes[8];
  std::memcpy(bytes, &value, 8);
  for (int i = 0; i < 8; ++i) r.VF[static_cast<size_t>(bigEndian ? 7 - i : i)] = bytes[i];
}

// A real world value mapping of moved stored values: its double float range moves with them, a
// linear one's intercept the other way (value = slope x stored + intercept). The slope is looked
// for in the intercept's item.
void moveRealWorldIntercepts(std::vector<TDcmElem>& list, const CopyPlan& plan) {
  if (plan.samples.valueOffset == 0) return;
  for (size_t i = 0; i < list.size(); ++i) {
    if (std::find(std::begin(kRealWorldDoubleRangeTags), std::end(kRealWorldDoubleRangeTags),
                  list[i].Tag) != std::end(kRealWorldDoubleRangeTags)) {
      const std::optional<double> value = loadDouble(list[i], plan.bigEndian);
      if (!value) refuse("a real world value mapping's range cannot be read");
      storeDouble(list[i], *value + plan.samples.valueOffset, plan.bigEndian);
      continue;
    }
    if (list[i].Tag != kRealWorldInterceptTag) continue;
    const int32_t level = list[i].ElemLevel;
    auto sameItem = [&](size_t j) {
      return list[j].ElemLevel > level || (list[j].ElemLevel == level &&
                                           !(list[j].VR.empty() && isItemOrDelimiter(list[j].Tag)));
    };
    size_t first = i;
    while (first > 0 && sameItem(first - 1)) --first;
    std::optional<double> slope;
    for (size_t j = first; j < list.size() && sameItem(j); ++j)
      if (list[j].ElemLevel == level && list[j].Tag == kRealWorldSlopeTag)
        slope = loadDouble(list[j], plan.bigEndian);
    const std::optional<double> intercept = loadDouble(list[i], plan.bigEndian);
    if (!slope || !intercept) {
      refuse(
          "signed samples are coded unsigned for JPEG; a real world value mapping without a "
          "readable slope and intercept cannot be moved with them");
    }
    storeDouble(list[i], *intercept - *slope * plan.samples.valueOffset, plan.bigEndian);
  }
}

// The frames a save of all frames writes: the frame list's, which the reader cut from what the
// pixel data holds, whatever Number of Frames said.
int32_t framesWritten(const SaveSource& s) { return std::max(s.NumberOfFrames, 1); }

std::optional<int64_t> numberOfFrames(const TDcmElem& r) {
  const std::string text = TrimBlanks(
      BufToStr(r.VF, std::min(r.VF.size(), static_cast<size_t>(std::max(r.VL, 0))), true));
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

void adjustTopLevel(TDcmElem& r, const SaveSource& s, const CopyPlan& plan) {
  const bool rgb8 = s.BitsAllocated == 8 && s.SamplesPerPixel == 3;
  switch (r.Tag) {
    case kPlanarConfigurationTag:
      if (rgb8)
        store16(r, isCompressedTarget(plan.target) ? 0 : static_cast<uint16_t>(plan.planar),
                plan.bigEndian);
      break;
    case kNumberOfFramesTag:
      if (plan.currentOnly) {
        storeText(r, " 1");
      } else if (!plan.copyFragments && numberOfFrames(r) != framesWritten(s)) {
        storeText(r, std::to_string(framesWritten(s)));  // the count the pixel data holds
      }
      break;
    case kBitsStoredTag:
      if (plan.samples.recoded)
        store16(r, static_cast<uint16_t>(plan.samples.BitsStored), plan.bigEndian);
      break;
    case kHighBitTag:
      if (plan.samples.recoded)
        store16(r, static_cast<uint16_t>(plan.samples.HighBit), plan.bigEndian);
      break;
    case kPixelRepresentationTag:
      if (plan.samples.recoded)
        store16(r, static_cast<uint16_t>(plan.samples.PixelRepresentation), plan.bigEndian);
      break;
    case kRescaleInterceptTag:
      if (plan.samples.valueOffset != 0) {
        const auto intercept = ParseDecimalString(ElemValueToStr(r));
        if (!intercept) refuse("the rescale intercept of signed samples cannot be read");
        storeText(r, DecimalText(*intercept - plan.rescaleSlope * plan.samples.valueOffset));
      }
      break;
    case kRowsTag:
      if (!plan.copyFragments) store16(r, s.Rows, plan.bigEndian);
      break;
    case kColumnsTag:
      if (!plan.copyFragments) store16(r, s.Columns, plan.bigEndian);
      break;
    case kPhotometricTag:
      // Say what the written pixels hold: JPEG colour is coded as YCbCr; decoded JPEG frames are
      // RGB; frames whose chroma two pixels shared hold it for every pixel.
      if (plan.copyFragments || s.SamplesPerPixel != 3) break;
      if (plan.target == kJpegBaseline) {
        storeText(r, kJpegColourPhotometric);
      } else if (isJpegSource(plan.source)) {
        storeText(r, "RGB");
      } else if (const std::string stored = TrimBlanks(ElemValueToStr(r));
                 SharesChromaByPairs(stored)) {
        if (stored != "YBR_FULL_422")
          refuse(stored +
                 " frames hold chroma for every pixel, which no photometric "
                 "interpretation of that range names");
        storeText(r, "YBR_FULL");
      }
      break;
    default:
      movePixelValue(r, s, plan);
      break;
  }
}

// Grey samples as JPEG takes them: the stored values from 0 up, bytes for 8-bit JPEG, 16-bit
// little-endian words for 12-bit JPEG.
std::vector<uint8_t> recodedGreySamples(std::span<const uint8_t> frame, const SaveSource& s,
                                        const CopyPlan& plan) {
  const GraySamples grey = sourceGreySamples(s);
  const int32_t offset = plan.samples.valueOffset;
  std::vector<uint8_t> out;
  if (s.BitsAllocated == 8) {
    out.resize(frame.size());
    for (size_t i = 0; i < frame.size(); ++i)
      out[i] = static_cast<uint8_t>(grey.value(frame[i]) + offset);
  } else {
    out.resize(frame.size() & ~size_t{1});
    for (size_t i = 0; i + 1 < frame.size(); i += 2) {
      const auto v =
          static_cast<uint16_t>(grey.value(LoadUInt16(frame.data() + i, false)) + offset);
      StoreUInt16(out.data() + i, v, false);
    }
  }
  return out;
}

// The frames the pixel data will hold, checked against the size the pixel length claims.
std::vector<std::span<const uint8_t>> framesToWrite(const SaveSource& s, bool currentOnly) {
  if (s.Rows == 0 || s.Columns == 0) refuse("the image has no rows or columns");
  if (s.SamplesPerPixel < 1 || s.BitsAllocated < 1 || s.BitsAllocated > 64)
    refuse("the pixel layout cannot be written");
  const uint64_t frameSize = FrameSize(s);
  const FrameBuffers empty;
  const FrameBuffers& frames = s.FrameList ? *s.FrameList : empty;
  if (s.FramesPlanar) {
    refuse(
        "the frames are held plane by plane (Planar Configuration 1); frames are written only "
        "from interleaved samples");
  }
  std::vector<std::span<const uint8_t>> out;
  auto take = [&](size_t index) {
    if (index >= frames.size() || frames[index].size() != frameSize) {
      refuse("the frame list does not hold the frames the pixel data claims");
    }
    out.emplace_back(frames[index]);
  };
  if (currentOnly) {
    if (s.CurrentFrame < 1) refuse("there is no current frame");
    take(static_cast<size_t>(s.CurrentFrame - 1));
  } else {
    const size_t count = static_cast<size_t>(framesWritten(s));
    if (frames.size() != count)
      refuse("the frame list does not hold the frames the pixel data claims");
    for (size_t i = 0; i < count; ++i) take(i);
  }
  return out;
}

// The pixel data VR of native output: OW for 16-bit samples; OB for 8-bit samples in big endian,
// where OW would be read with its bytes swapped.
std::string nativePixelVR(const std::string& vr, const SaveSource& s, int target) {
  if (s.BitsAllocated >= 16) return "OW";
  if (target == kExplicitVRBigEndian) return "OB";
  return vr == "OW" ? "OW" : "OB";
}

std::vector<uint8_t> encodeFrame(std::span<const uint8_t> frame, const SaveSource& s,
                                 const CopyPlan& plan) {
  std::vector<uint8_t> stream;
  CodecStatus status = CodecStatus::success();
  std::vector<uint8_t> recoded;
  if (plan.samples.recoded) {
    recoded = recodedGreySamples(frame, s, plan);
    frame = recoded;
  }
  if (plan.target == kJpegBaseline) {
    SetJpegImage8(s.Columns, s.Rows, frame);
    status =
        CompressJpeg8(stream, plan.jpegQuality, true,
                      s.SamplesPerPixel == 1 ? JpegColourSpace::Grayscale : JpegColourSpace::Rgb,
                      s.SamplesPerPixel);
  } else if (plan.target == kJpegExtended) {
    SetJpegImage12(s.Columns, s.Rows, frame, plan.samples.BitsStored, 0);
    status = CompressJpeg12(stream, plan.jpegQuality, true);
  } else {
    status = EncodeRle(frame, stream, s.Columns, s.BitsAllocated * s.SamplesPerPixel, s.Rows);
  }
  if (!status)
    refuse(status.message().empty() ? "the frame could not be compressed" : status.message());
  if (stream.size() % 2 != 0) stream.push_back(0);
  stream.shrink_to_fit();  // the save copy keeps every fragment: no spare room in them
  if (stream.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max() - 8)) {
    refuse("a compressed frame is too large");
  }
  return stream;
}

void checkEncodable(const SaveSource& s, const CopyPlan& plan) {
  if (plan.target == kJpegBaseline || plan.target == kJpegExtended) {
    if (TrimBlanks(s.Photometric) == "PALETTE COLOR")
      refuse("lossy JPEG of a PALETTE COLOR image is refused");
  }
  if (plan.target == kJpegBaseline && s.SamplesPerPixel == 3 &&
      TrimBlanks(s.Photometric) != "RGB" && !isJpegSource(plan.source)) {
    refuse("only RGB colour frames can be JPEG compressed");
  }
  if (plan.target == kJpegExtended && (s.BitsAllocated != 16 || s.SamplesPerPixel != 1)) {
    refuse("12-bit JPEG needs 16-bit grey frames");
  }
  if (plan.target == kJpegExtended && s.BitsStored > 12)
    refuse("12-bit JPEG needs at most 12 bits stored");
  if (plan.target == kJpegExtended &&
      (s.BitsStored < 1 || StoredLowBit(s) < 0 || StoredLowBit(s) + s.BitsStored > 16)) {
    refuse("12-bit JPEG: High Bit " + std::to_string(s.HighBit) + " does not fit " +
           std::to_string(s.BitsStored) + " bits stored in 16 bits allocated");
  }
  if (plan.target == kJpegBaseline && s.BitsAllocated != 8) refuse("8-bit JPEG needs 8-bit frames");
  if (plan.target == kJpegBaseline && s.SamplesPerPixel == 3 &&
      (s.PixelRepresentation != 0 || s.BitsStored != 8) && !isJpegSource(plan.source)) {
    refuse("colour JPEG needs 8 unsigned bits stored");
  }
  if (plan.samples.valueOffset != 0 && s.DataSet) {
    const auto& list = s.DataSet->ElemList;
    if (std::any_of(list.begin(), list.end(), [](const TDcmElem& r) {
          return r.ElemLevel == 0 && r.Tag == kModalityLutSequenceTag;
        })) {
      refuse(
          "signed samples are coded unsigned for JPEG with a moved rescale intercept; a Modality "
          "LUT Sequence cannot be moved with them");
    }
    // Functional groups give a rescale or modality LUT per frame; only the top level is moved.
    if (std::any_of(list.begin(), list.end(), [](const TDcmElem& r) {
          return r.ElemLevel > 0 && (r.Tag == kModalityLutSequenceTag ||
                                     r.Tag == kRescaleInterceptTag || r.Tag == kRescaleSlopeTag);
        })) {
      refuse(
          "signed samples are coded unsigned for JPEG with a moved rescale intercept; a rescale "
          "or Modality LUT given per frame (inside a sequence) cannot be moved with them");
    }
  }
}

// Appends the pixel data of the target; returns the bytes of the frames compressed here (0 when
// none are).
uint64_t appendPixelData(TDcmDataSet& copy, TDcmElem pixel, std::span<const TDcmElem> rest,
                         const SaveSource& s, const CopyPlan& plan) {
  pixel.VF.clear();
  if (plan.copyFragments) {
    pixel.VR = "OB";
    pixel.VL = kUndefinedLength;
    copy.ElemList.push_back(std::move(pixel));
    for (TDcmElem r : rest) {
      r.GroupMark = 0;
      if (r.Tag == kSequenceDelimitationTag) {
        r.VL = 0;
        r.VF.clear();
      } else if (r.VL % 2 != 0) {
        r.VF.resize(static_cast<size_t>(r.VL), 0);
        r.VF.push_back(0);
        ++r.VL;
      }
      copy.ElemList.push_back(std::move(r));
    }
    return 0;
  }

  const auto frames = framesToWrite(s, plan.currentOnly);
  if (!isCompressedTarget(plan.target)) {
    uint64_t length = NativePixelBytes(s, frames.size());
    length += length % 2;  // one pad byte after an odd pixel value
    if (length > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
      refuse("the pixel data is too large");
    pixel.VR = nativePixelVR(pixel.VR, s, plan.target);
    pixel.VL = static_cast<int32_t>(length);
    copy.ElemList.push_back(std::move(pixel));
    return 0;
  }

  checkEncodable(s, plan);
  pixel.VR = "OB";
  pixel.VL = kUndefinedLength;
  copy.ElemList.push_back(std::move(pixel));
  if (plan.deferFragments) {
    // The offset table with room for every frame, then the delimiter: the writer encodes the
    // frames as it writes them.
    copy.ElemList.push_back(TDcmElem{kItemTag, "", static_cast<int32_t>(4 * frames.size()),
                                     ByteVector(4 * frames.size(), 0), 1, 0});
    copy.ElemList.push_back(TDcmElem{kSequenceDelimitationTag, "", 0, {}, 1, 0});
    return 0;
  }

  std::vector<std::vector<uint8_t>> fragments;
  fragments.reserve(frames.size());
  for (std::span<const uint8_t> frame : frames) fragments.push_back(encodeFrame(frame, s, plan));

  // Basic offset table: the offset of each frame's item from the first one.
  TDcmElem table{kItemTag, "", 0, {}, 1, 0};
  uint64_t offset = 0;
  for (const auto& fragment : fragments) {
    if (offset > std::numeric_limits<uint32_t>::max()) refuse("the pixel data is too large");
    size_t pos = table.VF.size();
    WriteUInt32LE(table.VF, pos, static_cast<uint32_t>(offset));
    offset += 8 + fragment.size();
  }
  table.VL = static_cast<int32_t>(table.VF.size());
  copy.ElemList.push_back(std::move(table));
  uint64_t compressed = 0;
  for (auto& fragment : fragments) {
    const auto vl = static_cast<int32_t>(fragment.size());
    compressed += fragment.size();
    copy.ElemList.push_back(TDcmElem{kItemTag, "", vl, std::move(fragment), 1, 0});
  }
  copy.ElemList.push_back(TDcmElem{kSequenceDelimitationTag, "", 0, {}, 1, 0});
  return compressed;
}

bool hasTopLevel(const std::vector<TDcmElem>& list, uint32_t tag) {
  return std::any_of(list.begin(), list.end(),
                     [&](const TDcmElem& r) { return r.ElemLevel == 0 && r.Tag == tag; });
}

// Frames written from the frame list that differ from the data set's: re-coded signed samples
// get a rescale, and a new instance says what was done (turned geometry, derived, lossy).
void markChangedPixels(std::vector<TDcmElem>& list, const SaveSource& s, const CopyPlan& plan,
                       uint64_t compressed) {
  if (plan.samples.recoded) {
    // The re-coded layout is written also where the data set left it to the defaults.
    const std::pair<uint32_t, int32_t> layout[] = {
        {kBitsStoredTag, plan.samples.BitsStored},
        {kHighBitTag, plan.samples.HighBit},
        {kPixelRepresentationTag, plan.samples.PixelRepresentation}};
    for (const auto& [tag, value] : layout) {
      if (hasTopLevel(list, tag)) continue;
      TDcmElem e{tag, "US", 2, ByteVector(2, 0), 0, 0};
      StoreUInt16(e.VF.data(), static_cast<uint16_t>(value), plan.bigEndian);
      list.push_back(std::move(e));
    }
  }
  if (plan.samples.valueOffset != 0 && !hasTopLevel(list, kRescaleInterceptTag)) {
    TDcmElem intercept{kRescaleInterceptTag, "DS", 0, {}, 0, 0};
    storeText(intercept, DecimalText(-plan.rescaleSlope * plan.samples.valueOffset));
    list.push_back(std::move(intercept));
    if (!hasTopLevel(list, kRescaleSlopeTag)) {
      TDcmElem slope{kRescaleSlopeTag, "DS", 0, {}, 0, 0};
      storeText(slope, "1");
      list.push_back(std::move(slope));
    }
  }
  const bool lossy = isJpegTarget(plan.target);
  if (!lossy && !s.Edits.any()) return;
  PlaceGeometry(list, s.Edits.placement);
  MarkDerived(list, s.NewInstanceUID);
  if (!lossy) return;
  MarkLossyJpeg(list);
  if (!plan.deferFragments)
    FillLossyRatio(list, NativePixelBytes(s, plan.currentOnly ? 1 : framesWritten(s)), compressed,
                   false);
}

// Top-level elements in ascending tag order, as files must hold them, each with its items or
// fragments; elements given twice keep their order.
void sortTopLevel(std::vector<TDcmElem>& list) {
  struct Block {
    uint32_t tag;
    size_t begin, end;
  };
  std::vector<Block> blocks;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].ElemLevel == 0) {
      blocks.push_back({list[i].Tag, i, i + 1});
    } else if (blocks.empty()) {
      return;  // nested records before any top-level element: left as they are
    } else {
      blocks.back().end = i + 1;
    }
  }
  const auto byTag = [](const Block& a, const Block& b) { return a.tag < b.tag; };
  if (std::is_sorted(blocks.begin(), blocks.end(), byTag)) return;
  std::stable_sort(blocks.begin(), blocks.end(), byTag);
  std::vector<TDcmElem> sorted;
  sorted.reserve(list.size());
  for (const Block& b : blocks) {
    for (size_t i = b.begin; i < b.end; ++i) sorted.push_back(std::move(list[i]));
  }
  list = std::move(sorted);
}

// For each record: the Pixel Representation of the innermost item around it that gives one (an
// image of its own, such as an icon image), or -1 for a record of the image itself.
std::vector<int8_t> itemPixelRepresentations(const std::vector<TDcmElem>& list, bool bigEndian) {
  std::vector<int8_t> out(list.size(), -1);
  struct Item {
    int32_t level;  // of the item's records
    int8_t representation;
  };
  std::vector<Item> items;
  for (size_t i = 0; i < list.size(); ++i) {
    const TDcmElem& r = list[i];
    while (!items.empty() && r.ElemLevel < items.back().level) items.pop_back();
    if (r.VR.empty() && r.Tag == kItemTag) {
      items.push_back({r.ElemLevel + 1, items.empty() ? int8_t{-1} : items.back().representation});
    } else if (!items.empty() && r.ElemLevel == items.back().level &&
               r.Tag == kPixelRepresentationTag && r.VF.size() >= 2) {
      items.back().representation = LoadUInt16(r.VF.data(), bigEndian) == 1 ? 1 : 0;
    }
    if (!items.empty()) out[i] = items.back().representation;
  }
  return out;
}

void buildSaveDataSet(TDcmDataSet& copy, const SaveSource& s, const CopyPlan& plan) {
  if (!s.DataSet) refuse("there is no data set");
  const std::vector<TDcmElem>& list = s.DataSet->ElemList;
  if (!IsBalancedElemList(list)) refuse("the data set's sequences and items are not balanced");
  if (TransferSyntaxCodeOfUID(UIDOfTransferSyntaxCode(plan.source)) != plan.source ||
      plan.source == 0) {
    refuse("the data set's transfer syntax is unknown");
  }
  copy.ElemList.reserve(list.size() + 5);
  // Several frames need a Number of Frames, also where the source had none; one the source has,
  // wherever it stands, is set to the count instead.
  const bool hasNumberOfFrames = std::any_of(list.begin(), list.end(), [](const TDcmElem& r) {
    return r.ElemLevel == 0 && r.Tag == kNumberOfFramesTag;
  });
  bool framesCounted =
      hasNumberOfFrames || plan.copyFragments || plan.currentOnly || framesWritten(s) == 1;
  // A top-level element is written once: a second copy of a tag (with its items) is left out.
  const auto repeated = RepeatedTopLevelElements(list);
  auto nextRepeated = repeated.begin();
  bool pixelsWritten = false;
  uint64_t compressed = 0;
  const std::vector<int8_t> itemRepresentation = itemPixelRepresentations(list, plan.bigEndian);
  // A record of the image, or of an image of its own in an item (not re-coded).
  auto normalize = [&](TDcmElem& r, size_t i) {
    const bool ofImage = itemRepresentation[i] < 0;
    normalizeRecord(r, s, plan.target, ofImage ? s.PixelRepresentation : itemRepresentation[i]);
    if (ofImage && r.ElemLevel > 0) movePixelValue(r, s, plan);
  };
  for (size_t i = 0; i < list.size(); ++i) {
    if (nextRepeated != repeated.end() && nextRepeated->first == i) {
      i = nextRepeated++->second - 1;
      continue;
    }
    // File meta elements a file without meta left in its data set: the meta is written anew.
    if (list[i].ElemLevel == 0 && GroupOfTag(list[i].Tag) == kMetaGroup) continue;
    TDcmElem r = list[i];
    normalize(r, i);
    if (r.ElemLevel == 0 && !framesCounted && r.Tag >= kNumberOfFramesTag) {
      if (r.Tag != kNumberOfFramesTag) {
        TDcmElem count{kNumberOfFramesTag, "IS", 0, {}, 0, 0};
        storeText(count, std::to_string(framesWritten(s)));
        copy.ElemList.push_back(std::move(count));
      }
      framesCounted = true;
    }
    if (r.ElemLevel == 0) adjustTopLevel(r, s, plan);
    if (plan.currentOnly && r.ElemLevel == 0 && r.Tag == kPerFrameFunctionalGroupsTag) {
      // One frame is written: only its item of the per-frame groups.
      copy.ElemList.push_back(std::move(r));
      int item = 0;
      bool keep = false;
      for (++i; i < list.size() && list[i].ElemLevel > 0; ++i) {
        if (list[i].ElemLevel == 1) {
          keep = list[i].Tag != kItemTag || ++item == s.CurrentFrame;  // and the delimiter
        }
        if (!keep) continue;
        TDcmElem nested = list[i];
        normalize(nested, i);
        copy.ElemList.push_back(std::move(nested));
      }
      --i;
      continue;
    }
    if (isTopLevelPixelData(r)) {
      // An encapsulated source's fragments and their delimiter follow at level 1.
      size_t end = i + 1;
      while (end < list.size() && list[end].ElemLevel > 0) ++end;
      compressed =
          appendPixelData(copy, std::move(r), std::span(list).subspan(i + 1, end - i - 1), s, plan);
      pixelsWritten = true;
      i = end - 1;
      continue;
    }
    copy.ElemList.push_back(std::move(r));
  }
  if (pixelsWritten && !plan.copyFragments) markChangedPixels(copy.ElemList, s, plan, compressed);
  if (pixelsWritten) moveRealWorldIntercepts(copy.ElemList, plan);
  if (pixelsWritten && plan.currentOnly)
    KeepOverlayFramesOfFrame(copy.ElemList, s.CurrentFrame, plan.bigEndian);
  // Samples re-coded to their stored value lose the bits an overlay plane may lie in; others
  // keep them, turned with the frames.
  if (pixelsWritten && plan.samples.recoded) {
    WriteSampleOverlaysAsData(copy.ElemList, s, framesToWrite(s, plan.currentOnly), plan.bigEndian);
  } else if (pixelsWritten && !plan.copyFragments) {
    FitSampleOverlaysToFrames(copy.ElemList, s, plan.bigEndian);
  }
  sortTopLevel(copy.ElemList);
  copy.SetCurIndex(0);
}

void storeLength(TDcmElem& groupLength, int64_t length, bool bigEndian) {
  const auto value =
      static_cast<uint32_t>(std::clamp<int64_t>(length, 0, std::numeric_limits<uint32_t>::max()));
  groupLength.VF.clear();
  size_t pos = 0;
  if (bigEndian) {
    WriteUInt32BE(groupLength.VF, pos, value);
  } else {
    WriteUInt32LE(groupLength.VF, pos, value);
  }
  groupLength.VL = 4;
}

}  // namespace

uint64_t FrameBits(const SaveSource& s) {
  return uint64_t{s.Rows} * s.Columns * static_cast<uint64_t>(std::max(s.SamplesPerPixel, 0)) *
         static_cast<uint64_t>(std::max(s.BitsAllocated, 0));
}

uint64_t FrameSize(const SaveSource& s) { return (FrameBits(s) + 7) / 8; }

uint64_t NativePixelBytes(const SaveSource& s, size_t frames) {
  return (frames * FrameBits(s) + 7) / 8;
}

int64_t EncodedRecordSize(const TDcmElem& r, int target) {
  const bool implicit = target == kImplicitVRLittleEndian;
  if (r.VR.empty() && isItemOrDelimiter(r.Tag)) return 8 + WrittenValueLength(r);
  if (r.VR == "SQ" || isTopLevelPixelData(r)) return implicit ? 8 : 12;
  return WrittenValueLength(r) + (!implicit && IsLongVR(r.VR) ? 12 : 8);
}

int32_t MaxElemLevel(std::span<const TDcmElem> list) {
  int32_t level = 0;
  for (const TDcmElem& r : list) level = std::max(level, r.ElemLevel);
  return level;
}

bool IsBalancedElemList(std::span<const TDcmElem> list) {
  struct Open {
    bool isItem;
    int32_t level;
  };
  std::vector<Open> open;
  bool pixelSeen = false;
  for (size_t i = 0; i < list.size(); ++i) {
    const TDcmElem& r = list[i];
    // Records of an open sequence sit one level below it; those of an open item one below it.
    const int32_t expected = open.empty() ? 0 : open.back().level + 1;
    if (r.ElemLevel != expected) return false;
    const bool inSequence = !open.empty() && !open.back().isItem;
    if (isTopLevelPixelData(r)) {
      if (pixelSeen) return false;
      pixelSeen = true;
      if (r.VL != kUndefinedLength) continue;
      // Encapsulated: fragments at level 1, then the sequence delimiter.
      size_t j = i + 1;
      for (; j < list.size() && list[j].Tag == kItemTag; ++j) {
        if (list[j].ElemLevel != 1 || list[j].VL < 0) return false;
      }
      if (j == list.size() || list[j].Tag != kSequenceDelimitationTag || list[j].ElemLevel != 1)
        return false;
      i = j;
      continue;
    }
    if (r.Tag == kItemTag && r.VR.empty()) {
      if (!inSequence) return false;
      open.push_back({true, r.ElemLevel});
    } else if (r.Tag == kSequenceDelimitationTag && r.VR.empty()) {
      if (!inSequence) return false;
      open.pop_back();
    } else if (r.Tag == kItemDelimitationTag && r.VR.empty()) {
      if (open.empty() || !open.back().isItem) return false;
      open.pop_back();
    } else if (inSequence) {
      return false;  // only items and the delimiter belong directly in a sequence
    } else if (r.VR == "SQ") {
      open.push_back({false, r.ElemLevel});
    }
  }
  return open.empty();
}

std::vector<uint8_t> EncodeSaveFrame(std::span<const uint8_t> frame, const SaveSource& source,
                                     int target, int JpegQt) {
  CopyPlan plan;
  plan.source = source.TransferSyntax;
  plan.target = target;
  plan.jpegQuality = JpegQt;
  plan.samples = SavedSampleLayout(source, target, false);
  return encodeFrame(frame, source, plan);
}

SavedSamples SavedSampleLayout(const SaveSource& s, int target, bool IsCurrentFrame) {
  SavedSamples out;
  out.BitsStored = s.BitsStored;
  out.HighBit = s.HighBit < 0 ? s.BitsStored - 1 : s.HighBit;
  out.PixelRepresentation = s.PixelRepresentation;
  if (!isJpegTarget(target) || s.SamplesPerPixel != 1 ||
      SaveCopiesFragments(s, target, IsCurrentFrame)) {
    return out;
  }
  const int32_t precision = target == kJpegExtended ? 12 : 8;
  out.recoded = true;
  out.BitsStored = precision;
  out.HighBit = precision - 1;
  out.PixelRepresentation = 0;
  if (s.PixelRepresentation == 1 && s.BitsStored >= 1 && s.BitsStored <= 16)
    out.valueOffset = -sourceGreySamples(s).lowest();
  return out;
}

bool SaveCopiesFragments(const SaveSource& source, int target, bool IsCurrentFrame) {
  return (target == kJpegBaseline || target == kJpegExtended) && source.TransferSyntax == target &&
         !IsCurrentFrame;
}

std::vector<std::span<const uint8_t>> SaveFrames(const SaveSource& source, bool IsCurrentFrame) {
  return framesToWrite(source, IsCurrentFrame);
}

int BuildSaveDataSet(TDcmDataSet& saveCopy, const SaveSource& source, int PlanarConfiguration,
                     int JpegQt, bool IsCurrentFrame, int target, std::string* message,
                     bool deferFragments) {
  CopyPlan plan;
  plan.source = source.TransferSyntax;
  plan.target = target;
  plan.bigEndian = source.TransferSyntax == kExplicitVRBigEndian;
  plan.currentOnly = IsCurrentFrame;
  plan.copyFragments = SaveCopiesFragments(source, target, IsCurrentFrame);
  plan.planar = PlanarConfiguration == 1 ? 1 : 0;
  plan.jpegQuality = JpegQt;
  plan.deferFragments = deferFragments;
  plan.samples = SavedSampleLayout(source, target, IsCurrentFrame);
  if (source.DataSet) {
    ImageAttributeValues values;
    ReadImageAttributeValues(*source.DataSet, plan.bigEndian, values);
    plan.rescaleSlope = values.RescaleSlope;
  }
  saveCopy.ElemList.clear();
  try {
    if (target != kImplicitVRLittleEndian && target != kExplicitVRLittleEndian &&
        target != kExplicitVRBigEndian && !isCompressedTarget(target)) {
      refuse("the target transfer syntax cannot be written");
    }
    buildSaveDataSet(saveCopy, source, plan);
    return 0;
  } catch (const SaveError& e) {
    if (message) *message = e.what();
  } catch (const std::bad_alloc&) {
    if (message) *message = "out of memory";
  }
  saveCopy.ElemList.clear();
  saveCopy.SetCurIndex(-1);
  return -1;
}

int InsertGroupLengths(TDcmDataSet& saveCopy, int target, int sourceCode) {
  std::vector<TDcmElem>& list = saveCopy.ElemList;
  for (TDcmElem& r : list) r.GroupMark = 0;
  const int32_t top = MaxElemLevel(list) / 2 * 2;

  // Mark the first record of every run of one group at each even level.
  constexpr uint32_t kNoGroup = 0x10000;
  uint32_t current = kNoGroup;
  for (int32_t level = top; level >= 0; level -= 2) {
    for (TDcmElem& r : list) {
      if (r.ElemLevel != level) continue;
      if (r.Tag == kItemDelimitationTag && r.VR.empty()) {
        current = kNoGroup;
      } else if (GroupOfTag(r.Tag) != current) {
        r.GroupMark = 1;
        current = GroupOfTag(r.Tag);
      }
    }
  }

  int inserted = 0;
  std::vector<TDcmElem> withLengths;
  withLengths.reserve(list.size() + list.size() / 4 + 1);
  for (TDcmElem& r : list) {
    if (r.GroupMark) {
      withLengths.push_back(
          TDcmElem{PackTag(GroupOfTag(r.Tag), 0x0000), "UL", 4, ByteVector(4, 0), r.ElemLevel, 0});
      r.GroupMark = 0;
      ++inserted;
    }
    withLengths.push_back(std::move(r));
  }
  list = std::move(withLengths);

  const bool bigEndian = sourceCode == kExplicitVRBigEndian;
  for (int32_t level = top; level >= 0; level -= 2) {
    int64_t running = 0;
    TDcmElem* openLength = nullptr;
    auto close = [&] {
      if (openLength) storeLength(*openLength, running, bigEndian);
      openLength = nullptr;
    };
    for (size_t i = 0; i < list.size(); ++i) {
      TDcmElem& r = list[i];
      if (r.ElemLevel < level) continue;
      if (r.ElemLevel > level) {
        running += EncodedRecordSize(r.VR.empty() && isItemOrDelimiter(r.Tag)
                                         ? TDcmElem{r.Tag, "", 0, {}, r.ElemLevel, 0}
                                         : r,
                                     target);
        continue;
      }
      if (isTopLevelPixelData(r)) {
        running += EncodedRecordSize(r, target);
        if (r.VL == kUndefinedLength) {
          // Its fragments up to their sequence delimiter.
          for (size_t j = i + 1; j < list.size() && list[j].ElemLevel > 0; ++j) {
            running += EncodedRecordSize(list[j], target);
          }
        } else {
          running += WrittenValueLength(r);
        }
        close();
      } else if (ElementOfTag(r.Tag) == 0x0000 && !r.VR.empty()) {
        close();
        openLength = &r;
        running = 0;
      } else if (r.Tag == kItemDelimitationTag && r.VR.empty()) {
        close();
      } else {
        running += EncodedRecordSize(r, target);
      }
    }
    close();
  }
  saveCopy.SetCurIndex(0);
  return inserted;
}

}  // namespace velmora::dicom
