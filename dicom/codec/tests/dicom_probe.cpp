/*
 * Reads and writes just enough of a DICOM Part 10 file for the codec tests. probeDicom checks the
 * 128-byte preamble and the DICM mark, then reads group 0002 elements to find the transfer syntax.
 * It then walks top-level body elements with a Cursor, skipping undefined-length sequences, until
 * it reaches pixel data, which it keeps as one native block or as a list of item fragments.
 * nativeFile and encapsulatedFile work the other way: they build the same layout through fileStart
 * and the put helpers, all little-endian explicit VR with values padded to even length.
 */
#include "dicom_probe.h"

#include <fstream>
#include <iterator>

namespace velmora::dicom::test {
namespace {

constexpr uint32_t kPixelData = 0x7FE00010;
constexpr uint32_t kItem = 0xFFFEE000;
constexpr uint32_t kSequenceDelimiter = 0xFFFEE0DD;
constexpr uint32_t kItemDelimiter = 0xFFFEE00D;
constexpr uint32_t kUndefinedLength = 0xFFFFFFFF;

// A read position over a borrowed byte vector. The readers do no bounds checks, so callers call
// has() before each read.
class Cursor {
 public:
  explicit Cursor(const Bytes& bytes, size_t at = 0) : bytes_(&bytes), at_(at) {}
  // Written so it cannot wrap. Example: size 10 and position 8 leave 2 bytes, so has(4) is false;
  // a position past the end is also false.
  bool has(size_t n) const { return at_ <= bytes_->size() && bytes_->size() - at_ >= n; }
  size_t at() const { return at_; }
  uint16_t u16() {
    // Little-endian: bytes 0x34 0x12 give 0x1234.
    const uint16_t v = static_cast<uint16_t>((*bytes_)[at_] | (*bytes_)[at_ + 1] << 8);
    at_ += 2;
    return v;
  }
  uint32_t u32() {
    const uint32_t lo = u16();
    return lo | uint32_t{u16()} << 16;
  }
  // Group first, then element, each little-endian. Bytes 10 00 20 00 give 0x00100020.
  uint32_t tag() {
    const uint32_t group = u16();
    return group << 16 | u16();
  }
  std::string vr() {
    std::string v(bytes_->begin() + static_cast<long>(at_),
                  bytes_->begin() + static_cast<long>(at_) + 2);
    at_ += 2;
    return v;
  }
  // Copies the next n bytes out and advances past them.
  Bytes take(size_t n) {
    Bytes v(bytes_->begin() + static_cast<long>(at_), bytes_->begin() + static_cast<long>(at_ + n));
    at_ += n;
    return v;
  }
  void skip(size_t n) { at_ += n; }

 private:
  const Bytes* bytes_;
  size_t at_;
};

// These VRs carry two reserved bytes and a 32-bit length. All others carry a 16-bit length right
// after the VR.
bool longForm(const std::string& vr) {
  return vr == "OB" || vr == "OW" || vr == "OF" || vr == "OD" || vr == "OL" || vr == "SQ" ||
         vr == "UN" || vr == "UT" || vr == "UC" || vr == "UR" || vr == "OV";
}

// One element header; false at the end or on malformed data.
struct Header {
  uint32_t tag = 0;
  std::string vr;
  uint32_t length = 0;
};

// Item and delimiter tags have no VR and are followed directly by a 32-bit length. The first
// has(8) covers tag, VR and a short length; the long form needs 6 more bytes after tag and VR.
bool readHeader(Cursor& c, Header& h) {
  if (!c.has(8)) return false;
  h.tag = c.tag();
  if (h.tag == kItem || h.tag == kItemDelimiter || h.tag == kSequenceDelimiter) {
    h.vr.clear();
    h.length = c.u32();
    return true;
  }
  h.vr = c.vr();
  if (longForm(h.vr)) {
    if (!c.has(6)) return false;
    c.skip(2);
    h.length = c.u32();
  } else {
    h.length = c.u16();
  }
  return true;
}

// Skips the content of an undefined-length sequence or item, up to its delimiter.
bool skipUndefined(Cursor& c, uint32_t closing) {
  // Recurses for nested undefined-length elements. Items close on the item delimiter, anything
  // else on the sequence delimiter. Running out of data before `closing` returns false.
  Header h;
  while (readHeader(c, h)) {
    if (h.tag == closing) return true;
    if (h.length == kUndefinedLength) {
      if (!skipUndefined(c, h.tag == kItem ? kItemDelimiter : kSequenceDelimiter)) return false;
    } else {
      if (!c.has(h.length)) return false;
      c.skip(h.length);
    }
  }
  return false;
}

void putU16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void putU32(Bytes& out, uint32_t v) {
  putU16(out, static_cast<uint16_t>(v));
  putU16(out, static_cast<uint16_t>(v >> 16));
}
void putTag(Bytes& out, uint32_t tag) {
  putU16(out, static_cast<uint16_t>(tag >> 16));
  putU16(out, static_cast<uint16_t>(tag));
}
void putElement(Bytes& out, uint32_t tag, const std::string& vr, Bytes value) {
  // Odd values get one pad byte: NUL for UI and OB, a space otherwise. For example, "WSD" is
  // written as "WSD ".
  if (value.size() % 2) value.push_back(vr == "UI" || vr == "OB" ? 0 : ' ');
  putTag(out, tag);
  out.insert(out.end(), vr.begin(), vr.end());
  // Long-form VRs write two zero reserved bytes, then a 32-bit length.
  if (longForm(vr)) {
    putU16(out, 0);
    putU32(out, static_cast<uint32_t>(value.size()));
  } else {
    putU16(out, static_cast<uint16_t>(value.size()));
  }
  out.insert(out.end(), value.begin(), value.end());
}
void putText(Bytes& out, uint32_t tag, const std::string& vr, const std::string& text) {
  putElement(out, tag, vr, Bytes(text.begin(), text.end()));
}
void putUS(Bytes& out, uint32_t tag, int v) {
  Bytes value;
  putU16(value, static_cast<uint16_t>(v));
  putElement(out, tag, "US", value);
}

// Builds the meta elements separately first so their byte count can be written as the group length
// element that precedes them.
Bytes fileStart(const FrameDescription& f, const std::string& transferSyntax) {
  Bytes meta;
  putElement(meta, 0x00020001, "OB", {0, 1});
  putText(meta, 0x00020002, "UI", "1.2.840.10008.5.1.4.1.1.7");
  putText(meta, 0x00020003, "UI", "1.2.826.0.1.3680043.2.1143.1");
  putText(meta, 0x00020010, "UI", transferSyntax);
  putText(meta, 0x00020012, "UI", "1.2.826.0.1.3680043.2.1143.2");
  // 128 zero bytes of preamble, then the DICM mark that probeDicom looks for at offset 128.
  Bytes out(128, 0);
  out.insert(out.end(), {'D', 'I', 'C', 'M'});
  Bytes length;
  putU32(length, static_cast<uint32_t>(meta.size()));
  putElement(out, 0x00020000, "UL", length);
  out.insert(out.end(), meta.begin(), meta.end());
  putText(out, 0x00080016, "UI", "1.2.840.10008.5.1.4.1.1.7");
  putText(out, 0x00080018, "UI", "1.2.826.0.1.3680043.2.1143.1");
  putText(out, 0x00080064, "CS", "WSD");
  putText(out, 0x00100010, "PN", "Codec^Test");
  putUS(out, 0x00280002, f.samplesPerPixel);
  putText(out, 0x00280004, "CS", f.photometric);
  // Written only for three samples per pixel, with value 0.
  if (f.samplesPerPixel == 3) putUS(out, 0x00280006, 0);
  putUS(out, 0x00280010, f.rows);
  putUS(out, 0x00280011, f.columns);
  putUS(out, 0x00280100, f.bitsAllocated);
  putUS(out, 0x00280101, f.bitsStored);
  // Derived from bitsStored minus one; for example, 12 bits stored gives 11.
  putUS(out, 0x00280102, f.bitsStored - 1);
  putUS(out, 0x00280103, f.pixelRepresentation);
  return out;
}

}  // namespace

// Returns `fallback` when the tag is missing or its value is shorter than two bytes. Otherwise it
// decodes the first two bytes little-endian.
uint16_t ProbedFile::us(uint32_t tag, uint16_t fallback) const {
  const auto it = values.find(tag);
  if (it == values.end() || it->second.size() < 2) return fallback;
  return static_cast<uint16_t>(it->second[0] | it->second[1] << 8);
}

std::string ProbedFile::text(uint32_t tag) const {
  const auto it = values.find(tag);
  if (it == values.end()) return {};
  std::string s(it->second.begin(), it->second.end());
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

std::optional<ProbedFile> probeDicom(const Bytes& file) {
  if (file.size() < 132 || std::string(file.begin() + 128, file.begin() + 132) != "DICM")
    return std::nullopt;
  ProbedFile probed;
  Cursor c(file, 132);
  Header h;
  // Reads elements while the group is 0002. At the first other group it rewinds the cursor to that
  // element's start, so the body loop reads it again.
  while (c.has(4)) {
    const size_t start = c.at();
    if (!readHeader(c, h)) return std::nullopt;
    if (h.tag >> 16 != 0x0002) {
      c = Cursor(file, start);
      break;
    }
    // A length running past the end of the file makes the whole probe fail rather than return a
    // partial result.
    if (!c.has(h.length)) return std::nullopt;
    Bytes value = c.take(h.length);
    if (h.tag == 0x00020010) {
      probed.transferSyntax.assign(value.begin(), value.end());
      while (!probed.transferSyntax.empty() &&
             (probed.transferSyntax.back() == '\0' || probed.transferSyntax.back() == ' '))
        probed.transferSyntax.pop_back();
    }
  }
  if (probed.transferSyntax == "1.2.840.10008.1.2" ||
      probed.transferSyntax == "1.2.840.10008.1.2.2")
    return std::nullopt;  // only explicit VR little endian bodies
  // Reads body elements in order. Pixel data ends the walk; other elements are stored by tag.
  while (readHeader(c, h)) {
    if (h.tag == kPixelData) {
      // Native pixel data is returned at once; any elements after it are not read.
      if (h.length != kUndefinedLength) {
        if (!c.has(h.length)) return std::nullopt;
        probed.pixels = c.take(h.length);
        return probed;
      }
      probed.encapsulated = true;
      // Collects items until a non-item tag such as the sequence delimiter. The first fragment is
      // the offset table.
      while (readHeader(c, h) && h.tag == kItem) {
        if (!c.has(h.length)) return std::nullopt;
        probed.fragments.push_back(c.take(h.length));
      }
      return probed;
    }
    // Undefined-length elements are skipped up to their sequence delimiter and not stored in
    // values.
    if (h.length == kUndefinedLength) {
      if (!skipUndefined(c, kSequenceDelimiter)) return std::nullopt;
      continue;
    }
    if (!c.has(h.length)) return std::nullopt;
    // A repeated tag overwrites the earlier value.
    probed.values[h.tag] = c.take(h.length);
  }
  // A body without pixel data still succeeds, with pixels and fragments empty.
  return probed;
}

Bytes nativeFile(const FrameDescription& frame, const Bytes& pixels) {
  Bytes out = fileStart(frame, "1.2.840.10008.1.2.1");
  // OW when 16 bits are allocated, OB otherwise.
  putElement(out, kPixelData, frame.bitsAllocated == 16 ? "OW" : "OB", pixels);
  return out;
}

Bytes encapsulatedFile(const FrameDescription& frame, const std::string& transferSyntax,
                       const std::vector<Bytes>& fragments) {
  Bytes out = fileStart(frame, transferSyntax);
  // Written by hand because the pixel data length is undefined, which putElement cannot express.
  putTag(out, kPixelData);
  out.insert(out.end(), {'O', 'B', 0, 0});
  putU32(out, kUndefinedLength);
  // An empty first item is the zero-length offset table.
  putTag(out, kItem);
  putU32(out, 0);
  // Each fragment is copied, so the pad byte for odd sizes does not change the caller's data.
  for (Bytes fragment : fragments) {
    if (fragment.size() % 2) fragment.push_back(0);
    putTag(out, kItem);
    putU32(out, static_cast<uint32_t>(fragment.size()));
    out.insert(out.end(), fragment.begin(), fragment.end());
  }
  // The sequence delimiter, with zero length, closes the fragment list.
  putTag(out, kSequenceDelimiter);
  putU32(out, 0);
  return out;
}

Bytes readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  // The stream opens in output mode, which replaces any existing file content.
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

}  // namespace velmora::dicom::test
