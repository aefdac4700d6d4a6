/*
 * Copies the group-0028 image attributes and the patient, study, series and modality texts out of
 * a data set's level-0 elements into ImageFields, OverlayTexts and the CT and MR infos, then
 * answers tag queries from those copies. GetCriticalDataElem seeds an ImageAttributeValues with
 * the current fields and lets ReadImageAttributeValues overwrite the values it can convert. It
 * copies the results back and reports the ones it could not convert. The text readers go through
 * walkLevelZero, which moves the data set's current index as it goes and sets it back to 0.
 * CachedText, CachedInt and CachedImageAttributes read only the cached values, never the data set.
 */
#include "viewer/core/image_attributes.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "core/gbk_text.h"
#include "dicom/core/byte_order.h"
#include "dicom/core/dcm_data_dict.h"
#include "dicom/core/dcmelemfun.h"
#include "dicom/core/image_attribute_values.h"

namespace velmora::viewer {

using dicom::TDcmDataSet;
using dicom::TDcmElem;

void ImageFields::reset() {
  // PlanarConfiguration is saved and restored around the default-assignment, so it survives a
  // reset.
  const std::int32_t planar = PlanarConfiguration;
  *this = ImageFields{};
  PlanarConfiguration = planar;
}

std::uint64_t ImageFields::frameBytes() const {
  // Returns zero when either factor is not positive. 512 x 512 at 16 bits with 1 sample gives
  // 524288; BitsAllocated 12 counts as 12/8 = 1 byte.
  if (BitsAllocated <= 0 || SamplesPerPixel <= 0) return 0;
  return std::uint64_t{Rows} * Columns * static_cast<std::uint64_t>(BitsAllocated / 8) *
         static_cast<std::uint64_t>(SamplesPerPixel);
}

void OverlayTexts::reset() {
  // StudyDate is moved out and back in, so it is the only text that survives a reset.
  std::u16string studyDate = std::move(StudyDate);
  *this = OverlayTexts{};
  StudyDate = std::move(studyDate);
}

std::u16string* OverlayTexts::field(std::uint32_t tag) {
  // Seventeen tags map to fields; ReadOverlayInfo stores a value only when this returns a field.
  switch (tag) {
    case 0x00080012:
      return &InstanceCreationDate;
    case 0x00080016:
      return &SOPClassUID;
    case 0x00080018:
      return &SOPInstanceUID;
    case 0x00080060:
      return &Modality;
    case 0x00080070:
      return &Manufacturer;
    case 0x00081090:
      return &ManufacturerModelName;
    case 0x00080080:
      return &InstitutionName;
    case 0x00100010:
      return &PatientName;
    case 0x00100020:
      return &PatientID;
    case 0x00100030:
      return &PatientBirthDate;
    case 0x00100040:
      return &PatientSex;
    case 0x0020000D:
      return &StudyInstanceUID;
    case 0x0020000E:
      return &SeriesInstanceUID;
    case 0x00080020:
      return &StudyDate;
    case 0x00200010:
      return &StudyID;
    case 0x00200011:
      return &SeriesNumber;
    case 0x00200013:
      return &InstanceNumber;
    default:
      return nullptr;
  }
}

namespace {

// A null or empty data set makes every reader answer -1 without touching its output.
bool walkable(const TDcmDataSet* dataSet) { return dataSet && !dataSet->ElemList.empty(); }

// Visits the level-0 elements in list order with each made current, then makes element 0
// current. An exception leaves the cursor on the element being read.
template <typename Visit>
void walkLevelZero(TDcmDataSet& dataSet, Visit&& visit) {
  // A tag given twice counts by its first copy, as in the image attributes and every save.
  std::unordered_set<std::uint32_t> seen;
  for (std::int32_t i = 0; i < dataSet.Count(); ++i) {
    // The element is made current before the visit, so a throwing visit leaves the cursor on it.
    dataSet.SetCurIndex(i);
    const TDcmElem& elem = dataSet.ElemList[static_cast<std::size_t>(i)];
    // Elements at deeper levels are skipped. insert reports false for a tag seen before, so only
    // the first copy of a tag is visited.
    if (elem.ElemLevel != 0 || !seen.insert(elem.Tag).second) continue;
    visit(elem);
  }
  // Element 0 is current again after a walk that did not throw.
  dataSet.SetCurIndex(0);
}

// The element's text, blanks trimmed, as a wide string (8-bit text is GBK).
std::u16string trimmedText(const TDcmElem& elem) {
  // Blanks are trimmed before the GBK text is converted to UTF-16.
  return platform::gbkToUtf16(dicom::TrimBlanks(dicom::ElemValueToStr(elem)),
                              platform::TextErrorMode::Replace);
}

}  // namespace

namespace {

const char* attributeName(std::uint32_t tag) {
  switch (tag) {
    case 0x00280002:
      return "Samples per Pixel";
    case 0x00280004:
      return "Photometric Interpretation";
    case 0x00280006:
      return "Planar Configuration";
    case 0x00280008:
      return "Number of Frames";
    case 0x00280010:
      return "Rows";
    case 0x00280011:
      return "Columns";
    case 0x00280100:
      return "Bits Allocated";
    case 0x00280101:
      return "Bits Stored";
    case 0x00280102:
      return "High Bit";
    case 0x00280103:
      return "Pixel Representation";
    case 0x00280107:
      return "Largest Image Pixel Value";
    case 0x00280108:
      return "Smallest Pixel Value in Series";
    case 0x00280120:
      return "Pixel Padding Value";
    case 0x00281050:
      return "Window Center";
    case 0x00281051:
      return "Window Width";
    case 0x00281052:
      return "Rescale Intercept";
    case 0x00281053:
      return "Rescale Slope";
    default:
      // Tags not listed above appear in the message under the generic name "attribute".
      return "attribute";
  }
}

// "Error in GetCriticalDataElem", then each attribute left out with its text.
std::string ignoredAttributesText(const TDcmDataSet& dataSet,
                                  const std::vector<std::int32_t>& unreadable) {
  std::string text = kCriticalDataElemError;
  text += ": ";
  for (std::size_t k = 0; k < unreadable.size(); ++k) {
    // The list holds indexes into ElemList, not tags.
    const TDcmElem& e = dataSet.ElemList[static_cast<std::size_t>(unreadable[k])];
    char tag[16];
    // 0x00280010 is printed as "(0028,0010)"; the 16-byte buffer holds these 11 characters and the
    // terminator.
    std::snprintf(tag, sizeof tag, "(%04X,%04X)", e.Tag >> 16, e.Tag & 0xFFFFu);
    if (k) text += "; ";
    text += attributeName(e.Tag);
    text += ' ';
    text += tag;
    // Elements with a non-text VR show no value, only their name and tag.
    std::string value = dicom::IsTextVR(e.VR) ? dicom::TrimBlanks(dicom::ElemValueToStr(e)) : "";
    // Long values are cut to 64 characters followed by "...".
    if (value.size() > 64) value = value.substr(0, 64) + "...";
    for (char& ch : value)
      if (ch < 0x20 || ch > 0x7E) ch = '?';  // the text goes into a message box as it is
    if (!value.empty()) text += " \"" + value + "\"";
  }
  // A full message reads, for example: Error in GetCriticalDataElem: Rows (0028,0010) "abc" cannot
  // be read and is ignored.
  text += unreadable.size() == 1 ? " cannot be read and is ignored."
                                 : " cannot be read and are ignored.";
  return text;
}

}  // namespace

int GetCriticalDataElem(TDcmDataSet* dataSet, bool bigEndian, ImageFields& f,
                        const MessageFn& report) {
  if (!walkable(dataSet)) return -1;
  dicom::ImageAttributeValues v;
  // Each value starts from its current field, so an attribute the data set lacks or cannot convert
  // keeps its previous value.
  v.HighBit = f.HighBit;
  v.SamplesPerPixel = f.SamplesPerPixel;
  v.PlanarConfiguration = f.PlanarConfiguration;
  v.NumberOfFrames = f.NumberOfFrames;
  v.LargestPixel = f.LargestPixel;
  v.SmallestPixel = f.SmallestPixel;
  v.WindowWidth = f.WindowWidth;
  v.WindowCenter = f.WindowCenter;
  v.RescaleIntercept = f.RescaleIntercept;
  v.RescaleSlope = f.RescaleSlope;
  v.Rows = f.Rows;
  v.Columns = f.Columns;
  v.BitsAllocated = f.BitsAllocated;
  v.BitsStored = f.BitsStored;
  v.PixelRepresentation = f.PixelRepresentation;
  v.PixelPaddingValue = f.PixelPaddingValue;
  std::vector<std::int32_t> unreadable;
  // read is false when any attribute could not be converted; their element indexes are collected
  // in unreadable.
  const bool read = dicom::ReadImageAttributeValues(*dataSet, bigEndian, v, &unreadable);
  f.HighBit = v.HighBit;
  // Photometric is replaced only when the data set supplied one.
  if (v.Photometric)
    f.Photometric = platform::gbkToUtf16(*v.Photometric, platform::TextErrorMode::Replace);
  f.SamplesPerPixel = v.SamplesPerPixel;
  f.PlanarConfiguration = v.PlanarConfiguration;
  f.NumberOfFrames = v.NumberOfFrames;
  f.LargestPixel = v.LargestPixel;
  f.SmallestPixel = v.SmallestPixel;
  f.WindowWidth = v.WindowWidth;
  f.WindowCenter = v.WindowCenter;
  f.RescaleIntercept = v.RescaleIntercept;
  f.RescaleSlope = v.RescaleSlope;
  f.Rows = v.Rows;
  f.Columns = v.Columns;
  f.BitsAllocated = v.BitsAllocated;
  f.BitsStored = v.BitsStored;
  f.PixelRepresentation = v.PixelRepresentation;
  f.PixelPaddingValue = v.PixelPaddingValue;
  // The default applies even when the read failed, so Photometric is never left empty by this
  // call.
  f.Photometric = defaultPhotometric(f.Photometric, f.BitsAllocated, f.SamplesPerPixel);
  if (!read) {
    dataSet->SetCurIndex(unreadable.front());  // the first element that could not be converted
    // The text goes to report only when a handler is set; the answer is -1 either way.
    if (report) report(ignoredAttributesText(*dataSet, unreadable));
    return -1;
  }
  dataSet->SetCurIndex(0);
  return 0;
}

int ReadOverlayInfo(TDcmDataSet* dataSet, OverlayTexts& texts) {
  if (!walkable(dataSet)) return -1;
  try {
    // No reset happens here: tags the data set lacks keep their texts, and RereadOverlayTexts is
    // what clears them first.
    walkLevelZero(*dataSet, [&](const TDcmElem& e) {
      if (std::u16string* field = texts.field(e.Tag)) *field = trimmedText(e);
    });
  } catch (const std::exception&) {
    // An exception leaves the texts partly updated and the cursor on the element being read.
    return -1;
  }
  return 0;
}

namespace {

// Resets `info`, then reads the trimmed text of each listed level-0 tag into its field.
template <typename Info>
int readInfoTexts(TDcmDataSet* dataSet, Info& info,
                  std::initializer_list<std::pair<uint32_t, std::u16string Info::*>> fields) {
  if (!walkable(dataSet)) return -1;
  // Unlike ReadOverlayInfo, the info goes back to its defaults before the walk, so tags from an
  // earlier data set do not linger.
  info = Info{};
  try {
    walkLevelZero(*dataSet, [&](const TDcmElem& e) {
      // A linear search of a list with at most a few pairs; the first pair whose tag matches gets
      // the text.
      for (const auto& [tag, field] : fields) {
        if (e.Tag == tag) {
          info.*field = trimmedText(e);
          break;
        }
      }
    });
  } catch (const std::exception&) {
    return -1;
  }
  return 0;
}

}  // namespace

int ReadCTInfo(TDcmDataSet* dataSet, TCTInfo& info) {
  return readInfoTexts(dataSet, info,
                       {{0x00180060, &TCTInfo::KVP},
                        {0x00181150, &TCTInfo::ExposureTime},
                        {0x00181151, &TCTInfo::XRayTubeCurrent},
                        {0x00181120, &TCTInfo::GantryTilt}});
}

int ReadMRInfo(TDcmDataSet* dataSet, TMRInfo& info) {
  return readInfoTexts(dataSet, info,
                       {{0x00180020, &TMRInfo::ScanningSequence},
                        {0x00180080, &TMRInfo::RepetitionTime},
                        {0x00180081, &TMRInfo::EchoTime},
                        {0x00181250, &TMRInfo::ReceiveCoilName}});
}

void RereadOverlayTexts(TDcmDataSet* dataSet, OverlayTexts& texts, TCTInfo& ct, TMRInfo& mr) {
  // Resetting first means only StudyDate can carry over from an earlier data set.
  texts.reset();
  ReadOverlayInfo(dataSet, texts);
  // The comparison is exact, so "ct" reads neither info. The info for the other modality keeps
  // whatever it held before, and the readers' answers are ignored.
  if (texts.Modality == u"CT") {
    ReadCTInfo(dataSet, ct);
  } else if (texts.Modality == u"MR") {
    ReadMRInfo(dataSet, mr);
  }
}

std::optional<std::u16string> CachedText(const OverlayTexts& texts, const ImageFields& fields,
                                         std::uint32_t tag) {
  // This set differs from OverlayTexts::field: it lacks the model, institution, study ID, series
  // and instance numbers, and adds Photometric from the image fields.
  switch (tag) {
    case 0x00080012:
      return texts.InstanceCreationDate;
    case 0x00080016:
      return texts.SOPClassUID;
    case 0x00080018:
      return texts.SOPInstanceUID;
    case 0x00080020:
      return texts.StudyDate;
    case 0x00080060:
      return texts.Modality;
    case 0x00080070:
      return texts.Manufacturer;
    case 0x00100010:
      return texts.PatientName;
    case 0x00100020:
      return texts.PatientID;
    case 0x00100030:
      return texts.PatientBirthDate;
    case 0x00100040:
      return texts.PatientSex;
    case 0x0020000D:
      return texts.StudyInstanceUID;
    case 0x0020000E:
      return texts.SeriesInstanceUID;
    case 0x00280004:
      return fields.Photometric;
    default:
      return std::nullopt;
  }
}

std::int32_t CachedInt(const ImageFields& f, std::uint32_t tag) {
  // Rows and Columns are widened from 16 bits; any other tag answers -1.
  switch (tag) {
    case 0x00280002:
      return f.SamplesPerPixel;
    case 0x00280006:
      return f.PlanarConfiguration;
    case 0x00280008:
      return f.NumberOfFrames;
    case 0x00280010:
      return f.Rows;
    case 0x00280011:
      return f.Columns;
    case 0x00280100:
      return f.BitsAllocated;
    case 0x00280101:
      return f.BitsStored;
    case 0x00280102:
      return f.HighBit;
    case 0x00280103:
      return f.PixelRepresentation;
    default:
      return -1;
  }
}

dicom::ImageAttributes CachedImageAttributes::imageAttributes() const {
  dicom::ImageAttributes a;
  a.SamplesPerPixel = fields_.SamplesPerPixel;
  // Photometric goes back to GBK text for the access layer, with the same replacement mode used
  // when it was read.
  a.Photometric = platform::utf16ToGbk(fields_.Photometric, platform::TextErrorMode::Replace);
  a.PlanarConfiguration = fields_.PlanarConfiguration;
  a.NumberOfFrames = fields_.NumberOfFrames;
  a.Rows = fields_.Rows;
  a.Columns = fields_.Columns;
  a.BitsAllocated = fields_.BitsAllocated;
  a.BitsStored = fields_.BitsStored;
  a.HighBit = fields_.HighBit;
  a.PixelRepresentation = fields_.PixelRepresentation;
  return a;
}

void CachedImageAttributes::setPhotometric(const std::string& text) {
  // Writes through the reference to the control's own fields, trimming blanks before the GBK text
  // is converted.
  fields_.Photometric =
      platform::gbkToUtf16(dicom::TrimBlanks(text), platform::TextErrorMode::Replace);
}

std::optional<std::u16string> CachedImageAttributes::cachedText(std::uint32_t tag) const {
  // Uses the same table as GetValueAsString, so both answer the same tags.
  return CachedText(texts_, fields_, tag);
}

}  // namespace velmora::viewer
