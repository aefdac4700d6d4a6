#include "dicom/io/dcm_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <new>
#include <optional>

#include "dicom/core/dcm_data_dict.h"
#include "dicom/core/dcm_error.h"
#include "dicom/core/dcm_tags.h"
#include "dicom/core/transfer_syntax.h"
#include "dicom/io/file_bytes.h"

namespace velmora::dicom {

namespace {

constexpr size_t kPrefixOffset = TFileMeta::kPreambleSize;  // "DICM"
constexpr size_t kMetaOffset = kPrefixOffset + 4;           // first meta element
constexpr size_t kBareTransferSyntaxValueOffset = 8;        // tag, VR or length, length

[[noreturn]] void fail(DcmErrorCode code, const char* message) { throw DcmError(code, message); }

bool isLevelZeroPixelData(uint32_t tag, int32_t level) { return tag == kPixelDataTag && level == 0; }

// What the reader parses: the whole file, or only its first part when a file loader reads the
// pixel data straight into the frames. Lengths are checked against the whole file's size; a read
// past the first part raises Truncated, and the loader then parses the whole file instead.
struct ParseInput {
  ByteSpan bytes;
  size_t fileSize = 0;
  // Copies file bytes [offset, offset + n) that lie beyond `bytes`; empty when `bytes` is whole.
  std::function<void(uint8_t* dst, size_t offset, size_t n)> readBeyond;
};

ParseInput wholeBuffer(ByteSpan bytes) { return ParseInput{bytes, bytes.size(), {}}; }

// ---------------------------------------------------------------------------------------------
// Body readers. The three syntaxes share one walk; only how a tag, a VR and a length are read
// differs.

enum class Syntax { ImplicitLE, ExplicitLE, ExplicitBE };

template <Syntax S>
class BodyReader {
 public:
  BodyReader(const ParseInput& input, DcmCoreState& state, bool encapsulated, int maxDepth)
      : bytes_(input.bytes), fileSize_(input.fileSize), state_(state), encapsulated_(encapsulated),
        maxDepth_(maxDepth) {}

  // Reads the data set from `offset`; stops after the top-level pixel data's length field (native)
  // or its sequence delimiter (encapsulated).
  void readDataSet(size_t& offset) {
    state_.DataSet = std::make_unique<TDcmDataSet>();
    list_ = &state_.DataSet->ElemList;
    state_.ParseLevel = 0;
    while (offset < fileSize_) {
      const uint32_t tag = readTag(offset);
      if (!readElement(offset, tag)) break;
    }
    state_.ParseLevel = 0;
  }

 private:
  static constexpr bool kBigEndian = S == Syntax::ExplicitBE;
  static constexpr bool kExplicit = S != Syntax::ImplicitLE;

  uint32_t readTag(size_t& offset) const {
    return kBigEndian ? ReadTagBE(bytes_, offset) : ReadTagLE(bytes_, offset);
  }
  int32_t readLongVL(size_t& offset, uint32_t tag) const {
    return kBigEndian ? ReadBigLongVL_Disk(bytes_, offset, tag, fileSize_)
                      : ReadLitLongVL_Disk(bytes_, offset, tag, fileSize_);
  }
  int32_t readShortVL(size_t& offset, uint32_t tag) const {
    return kBigEndian ? ReadBigShortVL_Disk(bytes_, offset, tag, fileSize_)
                      : ReadLitShortVL_Disk(bytes_, offset, tag, fileSize_);
  }
  // The length field of an element whose VR has been read.
  int32_t readElementVL(size_t& offset, uint32_t tag, std::string_view vr) const {
    if (!kExplicit || IsLongVR(vr)) return readLongVL(offset, tag);
    return readShortVL(offset, tag);
  }

  // Implicit VR: the dictionary's, and an unknown tag whose value starts with an item or a
  // sequence delimiter is a sequence.
  std::string_view implicitVR(size_t offset, uint32_t tag) const {
    const std::string_view vr = GetVRByTag(tag);
    if (vr != "UN" || fileSize_ - offset < 8) return vr;
    size_t at = offset;
    const uint32_t length = ReadUInt32LE(bytes_, at);
    // The look-ahead only counts when those four bytes belong to the value.
    if (length != kUndefinedLengthField && length < 8) return vr;
    const uint32_t next = ReadTagLE(bytes_, at);
    return next == kItemTag || next == kSequenceDelimitationTag ? std::string_view("SQ") : vr;
  }

  void append(uint32_t tag, std::string_view vr, int32_t vl, int32_t level) {
    TDcmElem& elem = list_->emplace_back();
    elem.Tag = tag;
    elem.VR = vr;
    elem.VL = vl;
    elem.ElemLevel = level;
  }

  // One element whose tag has been read. False when reading stops (top-level pixel data).
  bool readElement(size_t& offset, uint32_t tag) {
    if (GroupOfTag(tag) == kItemGroup) {
      fail(DcmErrorCode::UnexpectedTag, "Exception: an item or delimiter where an element was expected.");
    }
    const int32_t level = state_.ParseLevel;
    std::string vr;
    if constexpr (kExplicit) {
      vr = ReadVR(bytes_, offset);
    } else {
      vr = implicitVR(offset, tag);
    }

    if (isLevelZeroPixelData(tag, level)) {
      readPixelData(offset, tag, vr);
      return false;
    }
    if (vr == "SQ") {
      readSequence(offset, tag, vr, level);
      return true;
    }
    const int32_t vl = readElementVL(offset, tag, vr);
    if (vl == kUndefinedLength) {
      fail(DcmErrorCode::UndefinedLength, "Exception: undefined length of a value.");
    }
    TDcmElem& elem = list_->emplace_back();
    elem.Tag = tag;
    elem.VR = std::move(vr);
    elem.VL = vl;
    elem.ElemLevel = level;
    ReadValue(bytes_, offset, elem);
    return true;
  }

  void readPixelData(size_t& offset, uint32_t tag, std::string_view vr) {
    const int32_t vl = readElementVL(offset, tag, vr);
    append(tag, vr, vl, 0);
    if (!encapsulated_) {
      if (vl == kUndefinedLength) {
        fail(DcmErrorCode::UndefinedLength, "Exception: native pixel data of undefined length.");
      }
      return;  // the frames are cut from the value later
    }
    state_.ParseLevel = 1;
    for (;;) {
      const uint32_t itemTag = readTag(offset);
      if (itemTag != kItemTag && itemTag != kSequenceDelimitationTag) {
        fail(DcmErrorCode::UnexpectedTag, "Exception: a pixel data fragment was expected.");
      }
      const int32_t itemVL = readLongVL(offset, itemTag);
      if (itemTag == kSequenceDelimitationTag) {
        append(itemTag, {}, itemVL, 1);
        break;
      }
      if (itemVL == kUndefinedLength) {
        fail(DcmErrorCode::UndefinedLength, "Exception: pixel data fragment of undefined length.");
      }
      TDcmElem& fragment = list_->emplace_back();
      fragment.Tag = itemTag;
      fragment.VL = itemVL;
      fragment.ElemLevel = 1;
      ReadValue(bytes_, offset, fragment);
    }
    state_.ParseLevel = 0;
  }

  // The sequence element at `level`; its items at level + 1, their content at level + 2.
  void readSequence(size_t& offset, uint32_t tag, std::string_view vr, int32_t level) {
    if (++depth_ > maxDepth_) fail(DcmErrorCode::TooDeep, "Exception: sequences nested too deep.");
    state_.ParseLevel = level + 1;
    const int32_t length = readLongVL(offset, tag);
    append(tag, vr, kUndefinedLength, level);

    const int32_t itemLevel = level + 1;
    if (length == kUndefinedLength) {
      for (;;) {
        const uint32_t itemTag = readTag(offset);
        if (itemTag == kSequenceDelimitationTag) {
          append(itemTag, {}, readLongVL(offset, itemTag), itemLevel);
          break;
        }
        readItem(offset, itemTag, itemLevel, false);
      }
    } else {
      const size_t start = offset;
      while (offset - start < static_cast<size_t>(length)) {
        readItem(offset, readTag(offset), itemLevel, true);
      }
      if (offset - start > static_cast<size_t>(length)) {
        fail(DcmErrorCode::Overrun, "Exception: an item runs past the end of its sequence.");
      }
      append(kSequenceDelimitationTag, {}, 0, itemLevel);
    }
    state_.ParseLevel = level;
    --depth_;
  }

  void readItem(size_t& offset, uint32_t itemTag, int32_t itemLevel, bool inDefinedSequence) {
    if (itemTag != kItemTag) fail(DcmErrorCode::UnexpectedTag, "Exception: an item was expected.");
    append(itemTag, {}, kUndefinedLength, itemLevel);
    const int32_t length = readLongVL(offset, itemTag);
    const int32_t contentLevel = itemLevel + 1;
    state_.ParseLevel = contentLevel;
    if (length == kUndefinedLength) {
      for (;;) {
        const uint32_t tag = readTag(offset);
        if (tag == kItemDelimitationTag) {
          const int32_t vl = readLongVL(offset, tag);
          append(tag, {}, inDefinedSequence ? 0 : vl, contentLevel);
          break;
        }
        readElement(offset, tag);
      }
    } else {
      const size_t start = offset;
      while (offset - start < static_cast<size_t>(length)) readElement(offset, readTag(offset));
      if (offset - start > static_cast<size_t>(length)) {
        fail(DcmErrorCode::Overrun, "Exception: an element runs past the end of its item.");
      }
      append(kItemDelimitationTag, {}, 0, contentLevel);
    }
    state_.ParseLevel = itemLevel;
  }

  ByteSpan bytes_;
  size_t fileSize_;
  DcmCoreState& state_;
  bool encapsulated_;
  int maxDepth_;
  int depth_ = 0;
  std::vector<TDcmElem>* list_ = nullptr;
};

template <Syntax S>
void readBody(const ParseInput& input, size_t& offset, DcmCoreState& state, int maxDepth) {
  BodyReader<S>(input, state, IsEncapsulatedTransferSyntax(state.TransferSyntax), maxDepth)
      .readDataSet(offset);
}

template <Syntax S>
int readBodyOrFail(ByteSpan bytes, size_t& offset, DcmCoreState& state) {
  try {
    readBody<S>(wholeBuffer(bytes), offset, state, DcmParseOptions{}.maxSequenceDepth);
    return 0;
  } catch (const DcmError&) {
    return -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

// ---------------------------------------------------------------------------------------------
// Transfer syntax guess for data sets without meta.

constexpr int kNoMatch = 0;

std::string_view vrAt(ByteSpan bytes, size_t offset) {
  size_t at = offset;
  ReadUInt16LE(bytes, at);  // bounds check of the two characters
  return std::string_view(reinterpret_cast<const char*>(bytes.data() + offset), 2);
}

// Walks up to three explicit-VR elements; the first has passed its test already.
int guessExplicit(ByteSpan bytes, size_t fileSize, bool bigEndian, int answer) {
  size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    size_t at = pos;
    const uint32_t tag = bigEndian ? ReadTagBE(bytes, at) : ReadTagLE(bytes, at);
    if (i > 0) {
      if (tag == kItemTag) return answer;
      if (!IsKnownGroup(GroupOfTag(tag)) || vrAt(bytes, at) != GetVRByTag(tag)) return kNoMatch;
      if (i == 2) return answer;
    }
    const std::string_view vr = vrAt(bytes, at);
    uint64_t length;
    size_t valueStart;
    if (IsLongVR(vr)) {
      at += 4;
      length = bigEndian ? ReadUInt32BE(bytes, at) : ReadUInt32LE(bytes, at);
    } else {
      at += 2;
      length = bigEndian ? ReadUInt16BE(bytes, at) : ReadUInt16LE(bytes, at);
    }
    valueStart = at;
    if (vr == "SQ") {
      length = 0;  // step into the sequence
    } else if (valueStart + length > fileSize) {
      return kNoMatch;
    }
    pos = valueStart + length;
  }
  return answer;
}

int guessImplicit(ByteSpan bytes, size_t fileSize) {
  size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    size_t at = pos;
    const uint32_t tag = ReadTagLE(bytes, at);
    if (i > 0) {
      if (tag == kItemTag) return kImplicitVRLittleEndian;
      if (!IsKnownGroup(GroupOfTag(tag))) return kNoMatch;
      if (i == 2) return kImplicitVRLittleEndian;
    }
    uint64_t length = ReadUInt32LE(bytes, at);
    if (GetVRByTag(tag) == "SQ") {
      length = 0;
    } else if (at + length > fileSize) {
      return kNoMatch;
    }
    pos = at + length;
  }
  return kImplicitVRLittleEndian;
}

int guessTransferSyntax(ByteSpan bytes, size_t fileSize) {
  size_t at = 0;
  const uint32_t t1 = ReadTagLE(bytes, at);
  at = 0;
  const uint32_t b1 = ReadTagBE(bytes, at);
  const std::string_view r1 = vrAt(bytes, 4);
  if (IsKnownGroup(GroupOfTag(t1)) && GetVRByTag(t1) == r1) {
    return guessExplicit(bytes, fileSize, false, kExplicitVRLittleEndian);
  }
  if (IsKnownGroup(GroupOfTag(b1)) && GetVRByTag(b1) == r1) {
    return guessExplicit(bytes, fileSize, true, kExplicitVRBigEndian);
  }
  if (IsKnownGroup(GroupOfTag(t1))) return guessImplicit(bytes, fileSize);
  return kNoMatch;
}

// ---------------------------------------------------------------------------------------------
// File meta.

TDcmElem* findMetaElem(TFileMeta& meta, uint32_t tag) {
  for (TDcmElem& elem : meta.ElemList) {
    if (elem.Tag == tag) return &elem;
  }
  return nullptr;
}

int readFileMeta(const ParseInput& input, DcmCoreState& state, size_t& offset) {
  const ByteSpan bytes = input.bytes;
  const size_t fileSize = input.fileSize;
  size_t at = 0;
  const uint32_t t0 = ReadTagLE(bytes, at);
  state.TransferSyntaxUID.clear();
  CreateDefaultFileMeta(state);
  state.HasFileMeta = false;

  bool hasMeta = false;
  if (fileSize >= kMetaOffset + 6 && bytes.size() >= kMetaOffset + 6 &&
      std::memcmp(bytes.data() + kPrefixOffset, "DICM", 4) == 0) {
    at = kMetaOffset;
    const uint32_t tag = ReadTagLE(bytes, at);
    hasMeta = vrAt(bytes, at) == GetVRByTag(tag);
  }

  if (hasMeta) {
    state.HasFileMeta = true;
    std::copy_n(bytes.begin(), TFileMeta::kPreambleSize, state.FileMeta.Preamble.begin());
    offset = kMetaOffset;
    while (offset < fileSize) {
      const size_t tagStart = offset;
      const uint32_t tag = ReadTagLE(bytes, offset);
      if (GroupOfTag(tag) != kMetaGroup) {
        offset = tagStart;
        break;
      }
      std::string vr = ReadVR(bytes, offset);
      const int32_t vl = IsLongVR(vr) ? ReadLitLongVL_Disk(bytes, offset, tag, fileSize)
                                      : ReadLitShortVL_Disk(bytes, offset, tag, fileSize);
      if (vl == kUndefinedLength) {
        fail(DcmErrorCode::UndefinedLength, "Exception: meta element of undefined length.");
      }
      if (TDcmElem* elem = findMetaElem(state.FileMeta, tag)) {
        elem->VR = std::move(vr);
        elem->VL = vl;
        elem->VF.clear();  // a length of 0 leaves no value
        ReadValue(bytes, offset, *elem);
        if (tag == kTransferSyntaxUIDTag) state.TransferSyntaxUID = TrimBlanks(ElemValueToStr(*elem));
      } else {
        offset += static_cast<size_t>(vl);  // checked against the size by the length reader
      }
    }
    state.FileMeta.SetCurIndex(0);
    return TransferSyntaxCodeOfUID(state.TransferSyntaxUID);
  }

  if (t0 == kTransferSyntaxUIDTag) {
    at = 4;
    const bool explicitVR = fileSize >= 6 && vrAt(bytes, 4) == "UI";
    const int32_t vl = explicitVR ? (at = 6, ReadLitShortVL_Disk(bytes, at, t0, fileSize))
                                  : ReadLitLongVL_Disk(bytes, at, t0, fileSize);
    if (vl == kUndefinedLength) {
      fail(DcmErrorCode::UndefinedLength, "Exception: meta element of undefined length.");
    }
    TDcmElem uid;
    uid.VL = vl;
    offset = kBareTransferSyntaxValueOffset;
    ReadValue(bytes, offset, uid);
    state.TransferSyntaxUID = TrimBlanks(ElemValueToStr(uid));
    return TransferSyntaxCodeOfUID(state.TransferSyntaxUID);
  }

  offset = 0;
  const int code = guessTransferSyntax(bytes, fileSize);
  if (IsNativeTransferSyntax(code)) {
    state.TransferSyntaxUID = UIDOfTransferSyntaxCode(code);
    SetMetaValue(state.FileMeta, kTransferSyntaxUIDTag, PaddedUIDValue(state.TransferSyntaxUID));
  }
  return code;
}

// ---------------------------------------------------------------------------------------------
// Frames.

// The first number of an element's value, in the data set's byte order; nullopt when the value
// holds none.
std::optional<int64_t> firstNumber(const TDcmElem& elem, bool bigEndian) {
  const ByteVector& v = elem.VF;
  const size_t n = std::min(v.size(), static_cast<size_t>(std::max(elem.VL, 0)));
  if (elem.VR == "US" || elem.VR == "SS" || elem.VR == "XS") {
    if (n < 2) return std::nullopt;
    const uint16_t u = bigEndian ? static_cast<uint16_t>((v[0] << 8) | v[1])
                                 : static_cast<uint16_t>(v[0] | (v[1] << 8));
    return elem.VR == "SS" ? static_cast<int16_t>(u) : u;
  }
  if (elem.VR == "UL" || elem.VR == "SL") {
    if (n < 4) return std::nullopt;
    size_t at = 0;
    const uint32_t u = bigEndian ? ReadUInt32BE(v, at) : ReadUInt32LE(v, at);
    return elem.VR == "SL" ? static_cast<int32_t>(u) : static_cast<int64_t>(u);
  }
  if (elem.VR == "IS" || elem.VR == "DS") {
    const std::string text = TrimBlanks(BufToStr(v, n, true));
    int64_t value = 0;
    const char* begin = text.data() + (text.starts_with('+') ? 1 : 0);
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    if (error != std::errc{} || begin == end) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

// Copies file bytes [offset, offset + n) into dst, from the parsed part and beyond it.
void copyFileBytes(const ParseInput& input, uint8_t* dst, size_t offset, size_t n) {
  const size_t inBuffer = offset < input.bytes.size() ? std::min(n, input.bytes.size() - offset) : 0;
  if (inBuffer > 0) std::memcpy(dst, input.bytes.data() + offset, inBuffer);
  if (inBuffer < n) {
    if (!input.readBeyond) throw DcmError(DcmErrorCode::Truncated, "Exception: read past the end of the data.");
    input.readBeyond(dst + inBuffer, offset + inBuffer, n - inBuffer);
  }
}

void cutNativeFrames(const ParseInput& input, size_t pixelOffset, DcmCoreState& state,
                     const DcmParseOptions& options) {
  const auto& list = state.DataSet->ElemList;
  const auto pixel = std::find_if(list.rbegin(), list.rend(), [](const TDcmElem& e) {
    return isLevelZeroPixelData(e.Tag, e.ElemLevel);
  });
  if (pixel == list.rend()) return;  // nothing to show, nothing to cut

  const bool gray8 = state.SamplesPerPixel == 1 && state.BitsAllocated == 8;
  const bool gray16 = state.SamplesPerPixel == 1 && state.BitsAllocated == 16;
  const bool rgb8 = state.SamplesPerPixel == 3 && state.BitsAllocated == 8;
  if (!gray8 && !gray16 && !rgb8) {
    fail(DcmErrorCode::UnsupportedPixelLayout, "Exception: unsupported pixel layout.");
  }
  const uint64_t frameSize = uint64_t{state.Rows} * state.Columns *
                             static_cast<uint64_t>(state.SamplesPerPixel) *
                             static_cast<uint64_t>(state.BitsAllocated / 8);
  if (frameSize == 0) fail(DcmErrorCode::UnsupportedPixelLayout, "Exception: image without rows or columns.");
  if (frameSize > options.maxFrameBytes) {
    fail(DcmErrorCode::UnsupportedPixelLayout, "Exception: frame too large.");
  }

  const uint64_t present = std::min<uint64_t>(static_cast<uint32_t>(pixel->VL),
                                              input.fileSize - std::min(pixelOffset, input.fileSize));
  const uint64_t framesStarting = (present + frameSize - 1) / frameSize;
  const uint64_t declared = state.NumberOfFrames <= 0 ? 1 : static_cast<uint64_t>(state.NumberOfFrames);
  // Pixel data without bytes leaves the frame list empty; the loader reports that.
  const uint64_t count = std::min(declared, framesStarting);

  state.FrameList.clear();
  state.FrameList.reserve(static_cast<size_t>(count));
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t start = i * frameSize;
    const size_t take = static_cast<size_t>(std::min(frameSize, present - start));
    auto& frame = state.FrameList.emplace_back();
    if (!input.readBeyond) {
      const uint8_t* from = input.bytes.data() + pixelOffset + start;
      frame.assign(from, from + take);
      frame.resize(static_cast<size_t>(frameSize));  // a short last frame is zero-filled
    } else {
      frame.resize(static_cast<size_t>(frameSize));
      copyFileBytes(input, frame.data(), pixelOffset + start, take);
    }
    if (options.inputConsumed) options.inputConsumed(pixelOffset + start + take);
  }
  state.NumberOfFrames = static_cast<int32_t>(count);
}

void parse(const ParseInput& input, DcmCoreState& state, const DcmParseOptions& options) {
  state.DataSet.reset();
  state.FrameList.clear();
  state.ParseLevel = 0;
  state.HasGroupLengths = false;

  size_t offset = 0;
  const int code = readFileMeta(input, state, offset);
  state.TransferSyntax = code;
  switch (code) {
    case kImplicitVRLittleEndian:
      readBody<Syntax::ImplicitLE>(input, offset, state, options.maxSequenceDepth);
      break;
    case kExplicitVRBigEndian:
      readBody<Syntax::ExplicitBE>(input, offset, state, options.maxSequenceDepth);
      break;
    default:
      if (code != kExplicitVRLittleEndian && !IsEncapsulatedTransferSyntax(code)) {
        fail(DcmErrorCode::UnknownTransferSyntax, "Exception: unknown transfer syntax.");
      }
      readBody<Syntax::ExplicitLE>(input, offset, state, options.maxSequenceDepth);
  }

  TDcmDataSet& dataSet = *state.DataSet;
  state.HasGroupLengths = RemoveGroupLengthsAndPadding(dataSet);
  dataSet.SetCurIndex(0);
  if (dataSet.ElemList.empty()) fail(DcmErrorCode::EmptyDataSet, "Exception: empty data set.");

  if (options.getCriticalDataElem) {
    options.getCriticalDataElem(state);
  } else {
    ReadFrameGeometry(state);
  }
  if (IsNativeTransferSyntax(code)) cutNativeFrames(input, offset, state, options);
}

// Runs the parse; the failure text, or nullopt on success. A Truncated error is rethrown when
// `rethrowTruncated` is set (the loader then retries with the whole file).
std::optional<std::string> tryParse(const ParseInput& input, DcmCoreState& state,
                                    const DcmParseOptions& options, bool rethrowTruncated) {
  try {
    parse(input, state, options);
    return std::nullopt;
  } catch (const DcmError& e) {
    if (rethrowTruncated && e.code() == DcmErrorCode::Truncated) throw;
    return e.what();
  } catch (const std::bad_alloc&) {
    return "Exception: out of memory.";
  } catch (const std::length_error&) {
    return "Exception: out of memory.";
  }
}

int finish(std::optional<std::string> failure, DcmCoreState& state, std::string* message) {
  if (!failure) return 0;
  if (message) *message = std::move(*failure);
  state.ResetCore();
  return -1;
}

constexpr size_t kFirstReadSize = size_t{64} << 10;
const char* const kCannotReadMessage = "Exception: cannot read the file.";

}  // namespace

int ParseDicomFile(ByteSpan bytes, DcmCoreState& state, const DcmParseOptions& options,
                   std::string* message) {
  return finish(tryParse(wholeBuffer(bytes), state, options, false), state, message);
}

int LoadDicomFile(const std::string& path, DcmCoreState& state, const DcmParseOptions& options,
                  std::string* message) {
  // First the head of the file: when the data set ends in it, native pixel data is read from the
  // file straight into the frames.
  {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<uint64_t>(info.st_size) > kFirstReadSize) {
      const size_t fileSize = static_cast<size_t>(info.st_size);
      std::vector<uint8_t> head(kFirstReadSize);
      const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
      if (got == static_cast<ssize_t>(head.size())) {
        ParseInput input{head, fileSize, [&](uint8_t* dst, size_t offset, size_t n) {
                           while (n > 0) {
                             const ssize_t r = ::pread(fd, dst, n, static_cast<off_t>(offset));
                             if (r < 0 && errno == EINTR) continue;
                             if (r <= 0) throw DcmError(DcmErrorCode::Truncated, kCannotReadMessage);
                             dst += r;
                             offset += static_cast<size_t>(r);
                             n -= static_cast<size_t>(r);
                           }
                         }};
        try {
          auto failure = tryParse(input, state, options, true);
          ::close(fd);
          return finish(std::move(failure), state, message);
        } catch (const DcmError&) {
          // The data set goes on past the head (or the file changed): read it whole below.
        }
      }
    }
    if (fd >= 0) ::close(fd);
  }

  std::optional<FileBuffer> file = FileBuffer::Read(path);
  if (!file) return finish(std::string(kCannotReadMessage), state, message);
  DcmParseOptions releasing = options;
  releasing.inputConsumed = [&](size_t end) {
    file->releaseBefore(end);
    if (options.inputConsumed) options.inputConsumed(end);
  };
  return finish(tryParse(wholeBuffer(file->bytes()), state, releasing, false), state, message);
}

int ReadFileMeta(ByteSpan bytes, DcmCoreState& state, size_t& offset) {
  try {
    return readFileMeta(wholeBuffer(bytes), state, offset);
  } catch (const DcmError&) {
    return -1;
  }
}

int GuessTransferSyntax(ByteSpan bytes) {
  try {
    return guessTransferSyntax(bytes, bytes.size());
  } catch (const DcmError&) {
    return -1;
  }
}

int ReadImplicitLEDataSet(ByteSpan bytes, size_t& offset, DcmCoreState& state) {
  return readBodyOrFail<Syntax::ImplicitLE>(bytes, offset, state);
}

int ReadExplicitLEDataSet(ByteSpan bytes, size_t& offset, DcmCoreState& state) {
  return readBodyOrFail<Syntax::ExplicitLE>(bytes, offset, state);
}

int ReadExplicitBEDataSet(ByteSpan bytes, size_t& offset, DcmCoreState& state) {
  return readBodyOrFail<Syntax::ExplicitBE>(bytes, offset, state);
}

bool RemoveGroupLengthsAndPadding(TDcmDataSet& dataSet) {
  bool hadGroupLengths = false;
  auto& list = dataSet.ElemList;
  size_t out = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    TDcmElem& elem = list[i];
    const bool groupLength = ElementOfTag(elem.Tag) == 0x0000;
    if (groupLength || elem.Tag == kTrailingPaddingTag) {
      hadGroupLengths |= groupLength;
      if (elem.VR == "SQ") {
        // A removed sequence takes its items along, up to its own delimiter.
        const int32_t delimiterLevel = elem.ElemLevel + 1;
        while (i + 1 < list.size() && !(list[i + 1].Tag == kSequenceDelimitationTag &&
                                        list[i + 1].ElemLevel == delimiterLevel)) {
          ++i;
        }
        if (i + 1 < list.size()) ++i;
      }
      continue;
    }
    if (out != i) list[out] = std::move(elem);
    ++out;
  }
  list.resize(out);
  if (dataSet.CurIndex >= dataSet.Count()) dataSet.SetCurIndex(-1);
  return hadGroupLengths;
}

void ReadFrameGeometry(DcmCoreState& state) {
  if (!state.DataSet) return;
  const bool bigEndian = state.TransferSyntax == kExplicitVRBigEndian;
  for (const TDcmElem& elem : state.DataSet->ElemList) {
    if (elem.ElemLevel != 0) continue;
    const auto number = [&] { return firstNumber(elem, bigEndian); };
    switch (elem.Tag) {
      case kRowsTag:
        if (auto v = number()) state.Rows = static_cast<uint16_t>(*v);
        break;
      case kColumnsTag:
        if (auto v = number()) state.Columns = static_cast<uint16_t>(*v);
        break;
      case kSamplesPerPixelTag:
        if (auto v = number()) state.SamplesPerPixel = static_cast<int32_t>(*v);
        break;
      case kBitsAllocatedTag:
        if (auto v = number()) state.BitsAllocated = static_cast<int32_t>(*v);
        break;
      case kNumberOfFramesTag:
        if (auto v = number()) state.NumberOfFrames = static_cast<int32_t>(std::clamp<int64_t>(*v, INT32_MIN, INT32_MAX));
        break;
      default:
        break;
    }
  }
}

}  // namespace velmora::dicom
