#include "ul/comm_fun.h"

namespace velmora::network {

void PutUInt32BE(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value >> 24);
  p[1] = static_cast<uint8_t>(value >> 16);
  p[2] = static_cast<uint8_t>(value >> 8);
  p[3] = static_cast<uint8_t>(value);
}

void PutUInt32LE(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}

void PutUInt16BE(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value >> 8);
  p[1] = static_cast<uint8_t>(value);
}

void PutUInt16LE(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

uint32_t GetUInt32BE(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

uint32_t GetUInt32LE(const uint8_t* p) {
  return (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | uint32_t{p[0]};
}

uint16_t GetUInt16BE(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

uint16_t GetUInt16LE(const uint8_t* p) { return static_cast<uint16_t>((p[1] << 8) | p[0]); }

std::string WideToBytes(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (char16_t c : text) bytes.push_back(static_cast<char>(c & 0xFF));
  return bytes;
}

std::u16string BytesToWide(const uint8_t* p, size_t count) {
  std::u16string text;
  text.reserve(count);
  for (size_t i = 0; i < count; ++i) text.push_back(static_cast<char16_t>(p[i]));
  return text;
}

void appendUInt8(std::vector<uint8_t>& out, uint8_t value) { out.push_back(value); }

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
