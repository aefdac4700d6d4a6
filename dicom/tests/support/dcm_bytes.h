#pragma once
// Byte builders for DICOM fixtures: elements, sequences, items and Part 10 files, written out
// field by field so that a test shows the bytes it feeds the reader.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::dicom::testing {

using Bytes = std::vector<uint8_t>;

enum class Enc { ImplicitLE, ExplicitLE, ExplicitBE };

inline constexpr uint32_t kUndef = 0xFFFFFFFFu;

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes u16(uint16_t v, bool be = false) {
  return be ? Bytes{uint8_t(v >> 8), uint8_t(v)} : Bytes{uint8_t(v), uint8_t(v >> 8)};
}
inline Bytes u32(uint32_t v, bool be = false) {
  return be ? Bytes{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}
            : Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
inline Bytes tagBytes(uint32_t tag, bool be = false) {
  return cat({u16(uint16_t(tag >> 16), be), u16(uint16_t(tag), be)});
}
// Text padded with a blank to even length.
inline Bytes text(std::string_view s) {
  Bytes b(s.begin(), s.end());
  if (b.size() % 2) b.push_back(' ');
  return b;
}

// A UID padded with a NUL to even length, as the standard pads it.
inline Bytes uid(std::string_view s) {
  Bytes b(s.begin(), s.end());
  if (b.size() % 2) b.push_back(0);
  return b;
}

inline bool isLong(std::string_view vr) {
  for (const char* l :
       {"OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UC", "UN", "UR", "UT", "UV"}) {
    if (vr == l) return true;
  }
  return false;
}

// An element header with an explicit length (kUndef for undefined) and no value.
inline Bytes header(Enc enc, uint32_t tag, std::string_view vr, uint32_t length) {
  const bool be = enc == Enc::ExplicitBE;
  if (enc == Enc::ImplicitLE) return cat({tagBytes(tag), u32(length)});
  const Bytes vrBytes{uint8_t(vr[0]), uint8_t(vr[1])};
  if (isLong(vr)) return cat({tagBytes(tag, be), vrBytes, Bytes{0, 0}, u32(length, be)});
  return cat({tagBytes(tag, be), vrBytes, u16(uint16_t(length), be)});
}

inline Bytes elem(Enc enc, uint32_t tag, std::string_view vr, const Bytes& value) {
  return cat({header(enc, tag, vr, uint32_t(value.size())), value});
}

inline Bytes us(Enc enc, uint32_t tag, uint16_t v) {
  return elem(enc, tag, "US", u16(v, enc == Enc::ExplicitBE));
}

// An item or delimiter header: tag and 32-bit length.
inline Bytes itemHeader(Enc enc, uint32_t tag, uint32_t length) {
  const bool be = enc == Enc::ExplicitBE;
  return cat({tagBytes(tag, be), u32(length, be)});
}
inline Bytes item(Enc enc, uint32_t length) { return itemHeader(enc, 0xFFFEE000, length); }
inline Bytes itemDelim(Enc enc) { return itemHeader(enc, 0xFFFEE00D, 0); }
inline Bytes seqDelim(Enc enc) { return itemHeader(enc, 0xFFFEE0DD, 0); }

// An item of defined length around `content`.
inline Bytes definedItem(Enc enc, const Bytes& content) {
  return cat({item(enc, uint32_t(content.size())), content});
}
// An item of undefined length around `content`.
inline Bytes undefinedItem(Enc enc, const Bytes& content) {
  return cat({item(enc, kUndef), content, itemDelim(enc)});
}
inline Bytes definedSeq(Enc enc, uint32_t tag, const Bytes& items) {
  return cat({header(enc, tag, "SQ", uint32_t(items.size())), items});
}
inline Bytes undefinedSeq(Enc enc, uint32_t tag, const Bytes& items) {
  return cat({header(enc, tag, "SQ", kUndef), items, seqDelim(enc)});
}

// A Part 10 file: preamble, "DICM", meta in explicit VR little endian (group length, version,
// transfer syntax and any extra meta bytes), then the body.
inline Bytes part10(std::string_view transferSyntax, const Bytes& body,
                    const Bytes& extraMeta = {}) {
  const Bytes rest =
      cat({elem(Enc::ExplicitLE, 0x00020001, "OB", Bytes{0, 1}),
           elem(Enc::ExplicitLE, 0x00020010, "UI", text(transferSyntax)), extraMeta});
  return cat({Bytes(128, 0), Bytes{'D', 'I', 'C', 'M'},
              elem(Enc::ExplicitLE, 0x00020000, "UL", u32(uint32_t(rest.size()))), rest, body});
}

}  // namespace velmora::dicom::testing
