#pragma once
// The image attributes and overlay texts the viewer control copies out of its data set, so that
// rendering and the automation members never search the data set.
//
// What the control calls when:
// - the Part 10 reader calls GetCriticalDataElem (through the loader, frame_loader.h) before it
//   cuts native frames;
// - after a DICOM load and in DicomReDraw: RereadOverlayTexts (ReadOverlayInfo, then ReadCTInfo
//   or ReadMRInfo by modality);
// - GetValueAsString / GetValueAsInt: CachedText / CachedInt, or CachedImageAttributes handed to
//   DataSetAccess::setImageAttributeSource.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "dicom/access/access_owner.h"
#include "dicom/core/dcm_elem.h"
#include "viewer/core/attribute_text.h"
#include "viewer/core/frame_pixels.h"

namespace velmora::viewer {

// Where a core step hands the text the control shows in a message box. The cores never show one
// themselves; the control injects the handler (an empty one drops the text).
using MessageFn = std::function<void(const std::string&)>;

// The image attribute fields of the control, named and typed as the control keeps them. The
// defaults are the values a reset gives (PlanarConfiguration is kept by a reset).
struct ImageFields {
  std::int32_t HighBit = 0;
  std::u16string Photometric;  // "MONOCHROME1", "MONOCHROME2", "RGB" or the file's text
  std::int32_t SamplesPerPixel = 1;
  std::int32_t PlanarConfiguration = 0;  // of the source data; frames in memory are interleaved
  std::int32_t NumberOfFrames = 1;
  std::int32_t LargestPixel = -1;
  std::int32_t SmallestPixel = -1;
  double WindowWidth = 0.0;  // stored pixel units once the display is set up
  double WindowCenter = 0.0;
  double RescaleIntercept = 0.0;
  double RescaleSlope = 1.0;
  std::uint16_t Rows = 0;
  std::uint16_t Columns = 0;
  std::int32_t BitsAllocated = 0;
  std::int32_t BitsStored = 0;
  std::int32_t PixelRepresentation = 0;
  std::uint32_t PixelPaddingValue = kNoPixelPadding;

  // Back to the reset values; PlanarConfiguration stays.
  void reset();
  // Bytes of one frame in the frame list: Columns x Rows x BitsAllocated / 8 x SamplesPerPixel.
  std::uint64_t frameBytes() const;
};

// The seventeen patient, study, series and image texts, in field order.
struct OverlayTexts {
  std::u16string InstanceCreationDate;   // (0008,0012)
  std::u16string SOPClassUID;            // (0008,0016)
  std::u16string SOPInstanceUID;         // (0008,0018)
  std::u16string Modality;               // (0008,0060)
  std::u16string Manufacturer;           // (0008,0070)
  std::u16string ManufacturerModelName;  // (0008,1090)
  std::u16string InstitutionName;        // (0008,0080)
  std::u16string PatientName;            // (0010,0010)
  std::u16string PatientID;              // (0010,0020)
  std::u16string PatientBirthDate;       // (0010,0030)
  std::u16string PatientSex;             // (0010,0040)
  std::u16string StudyInstanceUID;       // (0020,000D)
  std::u16string SeriesInstanceUID;      // (0020,000E)
  std::u16string StudyDate;              // (0008,0020), kept until a data set holds one
  std::u16string StudyID;                // (0020,0010)
  std::u16string SeriesNumber = u"0";    // (0020,0011)
  std::u16string InstanceNumber = u"0";  // (0020,0013)

  // Empties every text but StudyDate; SeriesNumber and InstanceNumber become "0".
  void reset();
  // The field of one of the seventeen tags; nullptr for another tag.
  std::u16string* field(std::uint32_t tag);
};

inline constexpr const char* kCriticalDataElemError = "Error in GetCriticalDataElem";

// Each walks the level-0 elements in list order (a tag given twice counts by its first copy, the
// one every save writes), leaves element 0 current and answers 0, or -1 when the data set is
// missing or empty. A tag the data set lacks, or whose value is empty, leaves its field as it was.
//
// GetCriticalDataElem: the group 0028 attributes. A multi-valued number takes its first value;
// IS and DS texts are trimmed. A value that still cannot be converted is skipped (its field keeps
// its value) and the walk goes on; afterwards one text hands `report` kCriticalDataElemError with
// the name, tag and text of each attribute ignored, the cursor stays on the first of them and the
// answer is -1. An empty Photometric gets the default of defaultPhotometric.
int GetCriticalDataElem(dicom::TDcmDataSet* dataSet, bool bigEndian, ImageFields& fields,
                        const MessageFn& report = {});
int ReadOverlayInfo(dicom::TDcmDataSet* dataSet, OverlayTexts& texts);
// Starts from "0", "0", "0", "0.00".
int ReadCTInfo(dicom::TDcmDataSet* dataSet, TCTInfo& info);
// Starts from "", "0", "0", "".
int ReadMRInfo(dicom::TDcmDataSet* dataSet, TMRInfo& info);

// DicomReDraw's re-read (and the end of a DICOM load): texts reset, ReadOverlayInfo, then
// ReadCTInfo when Modality is exactly "CT", ReadMRInfo when it is exactly "MR".
void RereadOverlayTexts(dicom::TDcmDataSet* dataSet, OverlayTexts& texts, TCTInfo& ct, TMRInfo& mr);

// GetValueAsString: the cached text of (0008,0012), (0008,0016), (0008,0018), (0008,0020),
// (0008,0060), (0008,0070), (0010,0010), (0010,0020), (0010,0030), (0010,0040), (0020,000D),
// (0020,000E) and (0028,0004); nullopt (Null) for any other tag.
std::optional<std::u16string> CachedText(const OverlayTexts& texts, const ImageFields& fields,
                                         std::uint32_t tag);
// GetValueAsInt: (0028,0002), (0028,0006), (0028,0008), (0028,0010), (0028,0011), (0028,0100),
// (0028,0101), (0028,0102), (0028,0103); -1 for any other tag.
std::int32_t CachedInt(const ImageFields& fields, std::uint32_t tag);

// The control's cached values as the access members read them.
class CachedImageAttributes : public dicom::ImageAttributeSource {
 public:
  CachedImageAttributes(ImageFields& fields, const OverlayTexts& texts)
      : fields_(fields), texts_(texts) {}
  dicom::ImageAttributes imageAttributes() const override;
  void setPhotometric(const std::string& text) override;
  std::optional<std::u16string> cachedText(std::uint32_t tag) const override;

 private:
  ImageFields& fields_;
  const OverlayTexts& texts_;
};

}  // namespace velmora::viewer
