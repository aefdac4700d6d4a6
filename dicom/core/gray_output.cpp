/*
 * Reads the Modality LUT from the first item of the first level-0 Modality LUT Sequence. The
 * descriptor and the entries are read by the lookup-table helpers, and 8-bit word entries are
 * taken from their low bytes. Each entry is then masked with largestEntry(), and the LUT is marked
 * as Hounsfield when the type element reads "HU".
 */
#include "dicom/core/gray_output.h"

#include "dicom/core/dcmelemfun.h"
#include "dicom/core/element_lookup.h"

namespace velmora::dicom {

namespace {

constexpr std::uint32_t kModalityLutSequence = 0x00283000;
constexpr std::uint32_t kLutDescriptor = 0x00283002;
constexpr std::uint32_t kModalityLutType = 0x00283004;
constexpr std::uint32_t kLutData = 0x00283006;
constexpr int kFewestBitsPerEntry = 8;

}  // namespace

std::optional<ModalityLut> ReadModalityLut(const TDcmDataSet& dataSet, bool bigEndian,
                                           int pixelRepresentation, std::string* problem) {
  // Without the sequence the result is nullopt and `problem` is left as it was; only a sequence
  // that is present but unusable reports a problem.
  if (!FirstTopLevel(dataSet, kModalityLutSequence)) return std::nullopt;
  const auto item = firstItemOf(dataSet, kModalityLutSequence);
  const TDcmElem* descriptor = item ? findInItem(dataSet, *item, kLutDescriptor) : nullptr;
  const TDcmElem* data = item ? findInItem(dataSet, *item, kLutData) : nullptr;
  const TDcmElem* type = item ? findInItem(dataSet, *item, kModalityLutType) : nullptr;
  auto fail = [&](const char* what) -> std::optional<ModalityLut> {
    if (problem) *problem = what;
    return std::nullopt;
  };
  if (!descriptor || !data) return fail("it has no LUT Descriptor or no LUT Data");
  // The first mapped value has the pixels' representation, whatever the descriptor's VR says.
  auto d = readLutDescriptor(*descriptor, bigEndian, pixelRepresentation == 1, problem);
  if (!d) return std::nullopt;
  // For unsigned pixels a descriptor with VR SS can still give a negative first value; the cast
  // folds it back, so -1 becomes 65535.
  if (pixelRepresentation != 1) d->firstMapped = static_cast<std::uint16_t>(d->firstMapped);
  // readLutDescriptor already rejects 0 bits and more than 16, so this check leaves 8 to 16.
  if (d->bits < kFewestBitsPerEntry)
    return fail("its LUT Descriptor gives entries of neither 8 to 16 bits");
  // 8-bit entries in words are the words' low bytes, as other readers of Modality LUTs take them.
  auto table = readLutEntries(*d, *data, bigEndian, problem, WideByteEntries::LowByte);
  if (!table) return std::nullopt;
  ModalityLut lut;
  // Only the LookupTable part is assigned, so `hounsfield` keeps its default until the next lines
  // set it.
  static_cast<LookupTable&>(lut) = std::move(*table);
  const std::uint32_t mask = lut.largestEntry();
  for (std::uint16_t& entry : lut.entries) entry = static_cast<std::uint16_t>(entry & mask);
  // Trimming lets a value padded with a blank, "HU ", match; when the type element is missing, the
  // LUT is not marked as Hounsfield.
  lut.hounsfield = type && TrimBlanks(ElemValueToStr(*type)) == "HU";
  return lut;
}

}  // namespace velmora::dicom
