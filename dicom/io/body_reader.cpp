// The data set body: the three syntaxes share one walk; only how a tag, a VR and a length are
// read differs. An explicit UN element of undefined length holds a sequence in implicit VR little
// endian, whatever the file's syntax.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "dicom/core/dcm_data_dict.h"
#include "dicom/core/dcm_tags.h"
#include "dicom/core/transfer_syntax.h"
#include "dicom/io/reader_parts.h"

namespace velmora::dicom::reader {

namespace {

bool isLevelZeroPixelData(uint32_t tag, int32_t level) {
  return tag == kPixelDataTag && level == 0;
}

struct Encoding {
  bool explicitVR = true;
  bool bigEndian = false;
};

class BodyReader {
 public:
  BodyReader(const ParseInput& input, DcmCoreState& state, Encoding encoding, bool encapsulated,
             int maxDepth)
      : input_(input),
        bytes_(input.bytes),
        fileSize_(input.fileSize),
        state_(state),
        enc_(encoding),
        encapsulated_(encapsulated),
        maxDepth_(maxDepth) {}

  // Reads the data set from `offset` to the end, the elements after the top-level pixel data
  // included. Native syntaxes leave `offset` at the start of the pixel data value.
  void readDataSet(size_t& offset) {
    state_.DataSet = std::make_unique<TDcmDataSet>();
    list_ = &state_.DataSet->ElemList;
    state_.ParseLevel = 0;
    while (offset < fileSize_) {
      const uint32_t tag = readTag(offset);
      if (!readElement(offset, tag)) {
        const size_t valueStart = offset;
        readAfterPixelData(offset);
        if (!encapsulated_) offset = valueStart;
        break;
      }
    }
    state_.ParseLevel = 0;
  }

 private:
  uint32_t readTag(size_t& offset) const {
    return enc_.bigEndian ? ReadTagBE(bytes_, offset) : ReadTagLE(bytes_, offset);
  }
  int32_t readLongVL(size_t& offset, uint32_t tag) const {
    return enc_.bigEndian ? ReadBigLongVL_Disk(bytes_, offset, tag, fileSize_)
                          : ReadLitLongVL_Disk(bytes_, offset, tag, fileSize_);
  }
  int32_t readShortVL(size_t& offset, uint32_t tag) const {
    return enc_.bigEndian ? ReadBigShortVL_Disk(bytes_, offset, tag, fileSize_)
                          : ReadLitShortVL_Disk(bytes_, offset, tag, fileSize_);
  }
  // A sequence's length field: undefined is legal whatever the dictionary says of the tag.
  int32_t readSequenceVL(size_t& offset, uint32_t tag) const {
    if (offset <= bytes_.size() && bytes_.size() - offset >= 4) {
      size_t at = offset;
      if (ReadUInt32LE(bytes_, at) == kUndefinedLengthField) {
        offset = at;
        return kUndefinedLength;
      }
    }
    return readLongVL(offset, tag);
  }
  // The length field of an element whose VR has been read.
  int32_t readElementVL(size_t& offset, uint32_t tag, std::string_view vr) const {
    if (!enc_.explicitVR || IsLongVR(vr)) return readLongVL(offset, tag);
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

  // The elements after the top-level pixel data; `offset` is at its value (native) or after its
  // sequence delimiter. When only the file's head is in memory, the rest after the pixel value is
  // read from the file. An element that cannot be read ends the data set there: bytes after the
  // pixel data that are not elements are left behind, as before.
  void readAfterPixelData(size_t offset) {
    afterPixelData_ = true;  // a native pixel value stays where it is: nothing more is consumed
    if (!encapsulated_) offset += static_cast<uint32_t>(list_->back().VL);
    if (offset >= fileSize_) return;
    std::vector<uint8_t> rest;
    if (bytes_.size() < fileSize_ && input_.readBeyond) {
      rest.resize(fileSize_ - offset);
      const size_t inHead = offset < bytes_.size() ? bytes_.size() - offset : 0;
      if (inHead > 0)
        std::copy(bytes_.begin() + static_cast<ptrdiff_t>(offset), bytes_.end(), rest.begin());
      input_.readBeyond(rest.data() + inHead, offset + inHead, rest.size() - inHead);
      bytes_ = rest;
      fileSize_ = rest.size();
      offset = 0;
    }
    while (offset < fileSize_) {
      const size_t kept = list_->size();
      try {
        const uint32_t tag = readTag(offset);
        if (tag == kPixelDataTag)
          fail(DcmErrorCode::UnexpectedTag, "Exception: a second pixel data element.");
        readElement(offset, tag);
      } catch (const DcmError&) {
        list_->resize(kept);
        state_.ParseLevel = 0;
        depth_ = 0;
        break;
      }
    }
  }

  // One element whose tag has been read. False when reading stops (top-level pixel data).
  bool readElement(size_t& offset, uint32_t tag) {
    if (GroupOfTag(tag) == kItemGroup) {
      fail(DcmErrorCode::UnexpectedTag,
           "Exception: an item or delimiter where an element was expected.");
    }
    const int32_t level = state_.ParseLevel;
    std::string vr =
        enc_.explicitVR ? ReadVR(bytes_, offset) : std::string(implicitVR(offset, tag));

    if (isLevelZeroPixelData(tag, level)) {
      readPixelData(offset, tag, vr);
      return false;
    }
    if (vr == "SQ") {
      const size_t start = offset;
      const int32_t length = readSequenceVL(offset, tag);
      const bool guessed = !enc_.explicitVR && length != kUndefinedLength && GetVRByTag(tag) != vr;
      if (!guessed) {
        readSequence(offset, tag, level, length);
        return true;
      }
      if (tryGuessedSequence(offset, tag, level, length)) return true;
      // Not a whole sequence: the value is kept as the bytes it is.
      offset = start;
      vr = "UN";
    }
    const int32_t vl = readElementVL(offset, tag, vr);
    if (vl == kUndefinedLength) {
      if (vr != "UN" || !enc_.explicitVR) {
        fail(DcmErrorCode::UndefinedLength, "Exception: undefined length of a value.");
      }
      // Unknown content of undefined length: a sequence in implicit VR little endian.
      const Encoding outer = enc_;
      enc_ = Encoding{false, false};
      readSequence(offset, tag, level, vl);
      enc_ = outer;
      return true;
    }
    TDcmElem& elem = list_->emplace_back();
    elem.Tag = tag;
    elem.VR = std::move(vr);
    elem.VL = vl;
    elem.ElemLevel = level;
    readValue(offset, elem);
    return true;
  }

  // An unknown implicit VR value of defined length that starts like an item, read as a sequence
  // if it is a whole one; otherwise everything read of it is undone and false given.
  bool tryGuessedSequence(size_t& offset, uint32_t tag, int32_t level, int32_t length) {
    const size_t kept = list_->size(), start = offset;
    const int depth = depth_;
    const bool tentative = tentative_;
    tentative_ = true;  // the input behind it must stay for a second reading
    try {
      readSequence(offset, tag, level, length);
      tentative_ = tentative;
      return true;
    } catch (const DcmError&) {
      tentative_ = tentative;
      list_->resize(kept);
      offset = start;
      depth_ = depth;
      state_.ParseLevel = level;
      return false;
    }
  }

  // A value into its element. With a `consumed` callback, a long value before the pixel data is
  // copied a piece at a time and the input behind each piece handed back, so that it is never
  // held twice.
  void readValue(size_t& offset, TDcmElem& elem) {
    const size_t n = elem.VL > 0 ? static_cast<size_t>(elem.VL) : 0;
    if (!input_.consumed || afterPixelData_ || tentative_ || n < kConsumedFrom ||
        offset > bytes_.size() || n > bytes_.size() - offset) {
      ReadValue(bytes_, offset, elem);  // also raises the error of a value past the end
      return;
    }
    elem.VF.clear();
    elem.VF.reserve(n);
    for (size_t at = 0; at < n;) {
      const size_t piece = std::min(n - at, kConsumedFrom);
      const auto from = bytes_.begin() + static_cast<ptrdiff_t>(offset + at);
      elem.VF.insert(elem.VF.end(), from, from + static_cast<ptrdiff_t>(piece));
      at += piece;
      input_.consumed(offset + at);
    }
    offset += n;
  }

  // Encapsulated pixel data is kept as of undefined length, its fragments closed by a delimiter.
  // A defined length (which the fragments should not have) bounds the fragments: they end there
  // when no delimiter comes first, and one running past it is refused.
  void readPixelData(size_t& offset, uint32_t tag, std::string_view vr) {
    const int32_t vl = readElementVL(offset, tag, vr);
    append(tag, vr, encapsulated_ ? kUndefinedLength : vl, 0);
    if (!encapsulated_) {
      if (vl == kUndefinedLength) {
        fail(DcmErrorCode::UndefinedLength, "Exception: native pixel data of undefined length.");
      }
      return;  // the frames are cut from the value later
    }
    const bool bounded = vl != kUndefinedLength;
    const size_t end = bounded ? offset + static_cast<uint32_t>(vl) : 0;
    state_.ParseLevel = 1;
    for (;;) {
      if (bounded && offset >= end) {
        if (offset > end) {
          fail(DcmErrorCode::Overrun,
               "Exception: a pixel data fragment runs past the end of the pixel data.");
        }
        append(kSequenceDelimitationTag, {}, 0, 1);
        break;
      }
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
      readValue(offset, fragment);
    }
    state_.ParseLevel = 0;
  }

  // The sequence element at `level` whose length field has been read; its items at level + 1,
  // their content at level + 2.
  void readSequence(size_t& offset, uint32_t tag, int32_t level, int32_t length) {
    if (++depth_ > maxDepth_) fail(DcmErrorCode::TooDeep, "Exception: sequences nested too deep.");
    state_.ParseLevel = level + 1;
    append(tag, "SQ", kUndefinedLength, level);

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

  const ParseInput& input_;
  ByteSpan bytes_;
  size_t fileSize_;
  DcmCoreState& state_;
  Encoding enc_;
  bool encapsulated_;
  int maxDepth_;
  int depth_ = 0;
  bool afterPixelData_ = false;
  bool tentative_ = false;  // inside a guessed sequence
  static constexpr size_t kConsumedFrom = size_t{1} << 20;
  std::vector<TDcmElem>* list_ = nullptr;
};

void readWith(const ParseInput& input, size_t& offset, DcmCoreState& state, int maxDepth,
              Encoding encoding) {
  BodyReader(input, state, encoding, IsEncapsulatedTransferSyntax(state.TransferSyntax), maxDepth)
      .readDataSet(offset);
}

}  // namespace

void readImplicitLEBody(const ParseInput& input, size_t& offset, DcmCoreState& state,
                        int maxDepth) {
  readWith(input, offset, state, maxDepth, Encoding{false, false});
}

void readExplicitLEBody(const ParseInput& input, size_t& offset, DcmCoreState& state,
                        int maxDepth) {
  readWith(input, offset, state, maxDepth, Encoding{true, false});
}

void readExplicitBEBody(const ParseInput& input, size_t& offset, DcmCoreState& state,
                        int maxDepth) {
  readWith(input, offset, state, maxDepth, Encoding{true, true});
}

void readBody(const ParseInput& input, size_t& offset, DcmCoreState& state, int maxDepth) {
  const int code = state.TransferSyntax;
  if (code == kImplicitVRLittleEndian) {
    readImplicitLEBody(input, offset, state, maxDepth);
  } else if (code == kExplicitVRBigEndian) {
    readExplicitBEBody(input, offset, state, maxDepth);
  } else if (code == kExplicitVRLittleEndian || IsEncapsulatedTransferSyntax(code)) {
    readExplicitLEBody(input, offset, state, maxDepth);
  } else {
    throw DcmError(DcmErrorCode::UnknownTransferSyntax, "Exception: unknown transfer syntax.",
                   state.HasFileMeta || TransferSyntaxCodeOfUID(state.TransferSyntaxUID) == 0
                       ? UnreadTransferSyntaxReason(state.TransferSyntaxUID)
                       : "The file has no file meta information, and its first elements do not "
                         "tell whether it is implicit or explicit VR, little or big endian.");
  }
}

}  // namespace velmora::dicom::reader
