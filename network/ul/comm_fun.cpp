/*
 * Wraps the dicom load and store helpers in fixed-order get and put functions, where the flag each
 * one passes picks the byte order. It also narrows and widens one-byte wire text, and grows
 * encoder vectors by writing a value into a small scratch array with the matching put helper and
 * appending those bytes.
 */
#include "ul/comm_fun.h"

#include "dicom/core/byte_order.h"

namespace velmora::network {

void PutUInt32BE(uint8_t* p, uint32_t value) { dicom::StoreUInt32(p, value, true); }

void PutUInt32LE(uint8_t* p, uint32_t value) { dicom::StoreUInt32(p, value, false); }

void PutUInt16BE(uint8_t* p, uint16_t value) { dicom::StoreUInt16(p, value, true); }

void PutUInt16LE(uint8_t* p, uint16_t value) { dicom::StoreUInt16(p, value, false); }

uint32_t GetUInt32BE(const uint8_t* p) { return dicom::LoadUInt32(p, true); }

uint32_t GetUInt32LE(const uint8_t* p) { return dicom::LoadUInt32(p, false); }

uint16_t GetUInt16BE(const uint8_t* p) { return dicom::LoadUInt16(p, true); }

uint16_t GetUInt16LE(const uint8_t* p) { return dicom::LoadUInt16(p, false); }

std::string WideToBytes(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  // Only the low byte is kept, so a character above 0xFF loses its high byte: 0x0141 becomes 0x41.
  for (char16_t c : text) bytes.push_back(static_cast<char>(c & 0xFF));
  return bytes;
}

std::u16string BytesToWide(const uint8_t* p, size_t count) {
  std::u16string text;
  text.reserve(count);
  // Each byte is zero-extended, so bytes 0 to 255 come back unchanged through WideToBytes.
  for (size_t i = 0; i < count; ++i) text.push_back(static_cast<char16_t>(p[i]));
  return text;
}

void appendUInt8(std::vector<uint8_t>& out, uint8_t value) { out.push_back(value); }

// The bytes land in the order PutUInt16BE writes them; the 32-bit and little-endian forms work the
// same way.
void appendUInt16BE(std::vector<uint8_t>& out, uint16_t value) {
  uint8_t b[2];
  PutUInt16BE(b, value);
  out.insert(out.end(), b, b + 2);
}

void appendUInt32BE(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t b[4];
  PutUInt32BE(b, value);
  out.insert(out.end(), b, b + 4);
}

void appendUInt16LE(std::vector<uint8_t>& out, uint16_t value) {
  uint8_t b[2];
  PutUInt16LE(b, value);
  out.insert(out.end(), b, b + 2);
}

void appendUInt32LE(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t b[4];
  PutUInt32LE(b, value);
  out.insert(out.end(), b, b + 4);
}

void appendBytes(std::vector<uint8_t>& out, std::string_view bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace velmora::network
