#include "dicom/core/gray_output.h"

#include "dicom/core/byte_order.h"
#include "dicom/core/dcm_tags.h"
#include "dicom/core/dcmelemfun.h"

namespace velmora::dicom {

namespace {

constexpr std::uint32_t kModalityLutSequence = 0x00283000;
constexpr std::uint32_t kLutDescriptor = 0x00283002;
constexpr std::uint32_t kModalityLutType = 0x00283004;
constexpr std::uint32_t kLutData = 0x00283006;

}  // namespace

std::optional<ModalityLut> ReadModalityLut(const TDcmDataSet& dataSet, bool bigEndian,
                                           int pixelRepresentation, std::string* problem) {
  const auto& list = dataSet.ElemList;
  std::size_t at = 0;
  while (at < list.size() && !(list[at].Tag == kModalityLutSequence && list[at].ElemLevel == 0))
    ++at;
  if (at == list.size()) return std::nullopt;
  // The first item's content: level 2, up to the item's end.
  const TDcmElem* descriptor = nullptr;
  const TDcmElem* data = nullptr;
  const TDcmElem* type = nullptr;
  std::size_t i = at + 1;
  if (i < list.size() && list[i].Tag == kItemTag) {
    for (++i; i < list.size() && list[i].ElemLevel >= 2; ++i) {
      if (list[i].ElemLevel != 2) continue;
      if (list[i].Tag == kItemDelimitationTag) break;
      if (list[i].Tag == kLutDescriptor) descriptor = &list[i];
      if (list[i].Tag == kLutData) data = &list[i];
      if (list[i].Tag == kModalityLutType) type = &list[i];
    }
  }
  auto fail = [&](const char* what) -> std::optional<ModalityLut> {
    if (problem) *problem = what;
    return std::nullopt;
  };
  if (!descriptor || !data) return fail("it has no LUT Descriptor or no LUT Data");
  if (descriptor->VF.size() < 6) return fail("its LUT Descriptor does not hold three values");
  const std::uint16_t count = LoadUInt16(descriptor->VF.data(), bigEndian);
  const std::uint16_t first = LoadUInt16(descriptor->VF.data() + 2, bigEndian);
  const std::uint16_t bits = LoadUInt16(descriptor->VF.data() + 4, bigEndian);
  ModalityLut lut;
  // The first mapped value has the pixels' representation; 0 entries stands for 65536.
  lut.firstMapped = pixelRepresentation == 1 ? std::int32_t{static_cast<std::int16_t>(first)}
                                             : std::int32_t{first};
  lut.bits = bits;
  if (bits < 8 || bits > 16)
    return fail("its LUT Descriptor gives entries of neither 8 to 16 bits");
  const std::size_t entries = count == 0 ? 65536 : count;
  if (data->VF.size() < 2 * entries)
    return fail("its LUT Data is shorter than its LUT Descriptor says");
  lut.entries.resize(entries);
  const std::uint32_t mask = (std::uint32_t{1} << bits) - 1u;
  for (std::size_t k = 0; k < entries; ++k)
    lut.entries[k] =
        static_cast<std::uint16_t>(LoadUInt16(data->VF.data() + 2 * k, bigEndian) & mask);
  lut.hounsfield = type && TrimBlanks(ElemValueToStr(*type)) == "HU";
  return lut;
}

}  // namespace velmora::dicom
