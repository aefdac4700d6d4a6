#pragma once
// Byte-order helpers shared by every coder of the network layer. The pointer forms do not
// advance; callers check bounds before calling them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::network {

constexpr uint16_t HiWordOf(uint32_t value) { return static_cast<uint16_t>(value >> 16); }
constexpr uint16_t LoWordOf(uint32_t value) { return static_cast<uint16_t>(value & 0xFFFFu); }

void PutUInt32BE(uint8_t* p, uint32_t value);
void PutUInt32LE(uint8_t* p, uint32_t value);
void PutUInt16BE(uint8_t* p, uint16_t value);
void PutUInt16LE(uint8_t* p, uint16_t value);
uint32_t GetUInt32BE(const uint8_t* p);
uint32_t GetUInt32LE(const uint8_t* p);
uint16_t GetUInt16BE(const uint8_t* p);
uint16_t GetUInt16LE(const uint8_t* p);

// Wire texts are single bytes; wide strings hold one character per byte.
std::string WideToBytes(std::u16string_view text);
std::u16string BytesToWide(const uint8_t* p, size_t count);

// Appending writers for encoders that grow a byte vector.
void appendUInt8(std::vector<uint8_t>& out, uint8_t value);
void appendUInt16BE(std::vector<uint8_t>& out, uint16_t value);
void appendUInt32BE(std::vector<uint8_t>& out, uint32_t value);
void appendUInt16LE(std::vector<uint8_t>& out, uint16_t value);
void appendUInt32LE(std::vector<uint8_t>& out, uint32_t value);
void appendBytes(std::vector<uint8_t>& out, std::string_view bytes);

}  // namespace velmora::network
