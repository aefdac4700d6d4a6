/*
 * Converts between the automation Variant and the typed values and byte arrays the data set access
 * works with, and decides which value bytes InsertElem hands on. A byte or integer array gives its
 * bytes; an element that reads no value, or has VL 0, may come with a placeholder instead of an
 * array.
 */
#include "dicom/access/access_members.h"

#include <algorithm>

#include "dicom/core/dcm_tags.h"

namespace velmora::dicom {

Variant fromAccessValue(const AccessValue& v) {
  return std::visit(
      [](const auto& x) -> Variant {
        using T = std::decay_t<decltype(x)>;
        // An access value holding nothing becomes Null; every other alternative is returned as a
        // Variant of the same type.
        if constexpr (std::is_same_v<T, std::monostate>)
          return VariantNull{};
        else
          return x;
      },
      v);
}

std::optional<std::vector<std::uint8_t>> variantBytes(const Variant& v) {
  if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&v)) return *bytes;
  if (const auto* ints = std::get_if<std::vector<std::int32_t>>(&v)) {
    std::vector<std::uint8_t> out(ints->size());
    // Integers keep only their low 8 bits: 300 becomes 44, -1 becomes 255.
    std::transform(ints->begin(), ints->end(), out.begin(),
                   [](std::int32_t i) { return static_cast<std::uint8_t>(i); });
    return out;
  }
  return std::nullopt;
}

bool variantIsUnusedArray(const Variant& v) {
  return std::holds_alternative<std::monostate>(v) || std::holds_alternative<VariantNull>(v) ||
         std::holds_alternative<std::int32_t>(v) || std::holds_alternative<double>(v) ||
         std::holds_alternative<bool>(v);
}

std::optional<std::vector<std::uint8_t>> valueBytes(const Variant& VF, std::int32_t VL,
                                                    bool readsNoValue) {
  if (std::optional<std::vector<std::uint8_t>> bytes = variantBytes(VF)) return bytes;
  if ((readsNoValue || VL == 0) && variantIsUnusedArray(VF)) return std::vector<std::uint8_t>{};
  return std::nullopt;
}

bool insertReadsNoValue(std::int32_t tag, const std::u16string& vr) {
  const auto t = static_cast<std::uint32_t>(tag);
  return vr == u"SQ" || t == kItemTag || t == kItemDelimitationTag || t == kSequenceDelimitationTag;
}

}  // namespace velmora::dicom
