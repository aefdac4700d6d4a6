/*
 * Works on the data set a control shares through DcmCoreState: a flat element list whose nesting
 * is given by each element's ElemLevel and walked with the list's cursor, plus the file meta list
 * and its preamble. Navigation and reads return the index or byte count they reach, or -1, and
 * fill the caller's header outputs from the element they land on. Native pixel data is read from
 * the frame source. Building starts with CreateDcmDataSet; InsertElem then places elements by tag
 * order, or, while a sequence is open, in call order in front of the cursor.
 */
#include "dicom/access/data_set_access.h"

#include <algorithm>
#include <cstring>

#include "core/desktop_services.h"
#include "dicom/access/ansi_text.h"
#include "dicom/core/dcm_tags.h"
#include "dicom/core/dcmelemfun.h"
#include "dicom/core/default_file_meta.h"
#include "dicom/core/transfer_syntax.h"

namespace velmora::dicom {
namespace {

// Returned for no data set, no match, an unknown MoveMode or a walk that cannot move further.
constexpr int32_t kNotFound = -1;
// Reported through message_ when a sequence is inserted where its tag already sits at its level;
// that insert then fails.
constexpr const char* kSQExistsMessage = "The SQ element exists.Insert fail!";
// "DICOM文件(*.dcm)|*.dcm|所有文件(*.*)|*.*" in the dialogs' own filter notation.
constexpr const char* kSaveDialogFilter = "DICOM文件(*.dcm);;所有文件(*.*)";

// Codes below 4 keep their pixel data native, in both controls' numberings (the network
// control numbers RLE 22, not 522).
bool isNativeCode(int32_t code) { return code < kJpegBaseline; }

bool isDelimiter(uint32_t tag) {
  return tag == kItemDelimitationTag || tag == kSequenceDelimitationTag;
}

// Pads a value to even length: a blank for the text VRs, 00h for the others.
ByteVector paddedValue(std::span<const uint8_t> bytes, const std::string& vr) {
  // Example: a 3-byte value becomes 4 bytes, the pad being 20h when IsTextVR holds for the VR and
  // 00h otherwise; an even length is kept.
  ByteVector v(bytes.begin(), bytes.end());
  if (v.size() % 2 != 0) v.push_back(IsTextVR(vr) ? 0x20 : 0x00);
  return v;
}

// A VR must be exactly two ASCII capitals: "SQ" passes, while "sq", "S" and "SQX" fail.
bool isTwoCapitals(const std::u16string& vr) {
  return vr.size() == 2 && vr[0] >= u'A' && vr[0] <= u'Z' && vr[1] >= u'A' && vr[1] <= u'Z';
}

// No bounds check: callers pass indexes already tested against Count() or taken from
// checkedCursor.
TDcmElem& elemAt(TDcmElemList& list, int32_t i) { return list.ElemList[static_cast<size_t>(i)]; }

void insertAt(TDcmElemList& list, int32_t i, TDcmElem elem) {
  list.ElemList.insert(list.ElemList.begin() + i, std::move(elem));
}

// These are the elements RemoveNowElem refuses: the tags listed, the pixel data, item and
// delimiter markers, and any element whose VR is SQ.
bool isProtected(const TDcmElem& e) {
  switch (e.Tag) {
    case 0x00280002:
    case 0x00280004:
    case 0x00280006:
    case 0x00280010:
    case 0x00280011:
    case 0x00280100:
    case 0x00280101:
    case 0x00280102:
    case 0x00280103:
    case kPixelDataTag:
    case kItemTag:
    case kItemDelimitationTag:
    case kSequenceDelimitationTag:
      return true;
    default:
      return e.VR == "SQ";
  }
}

}  // namespace

// frames_ starts at coreFrames_, built over the same core, so pixel reads work without a
// separately supplied frame source.
DataSetAccess::DataSetAccess(DcmCoreState& core)
    : core_(core), coreFrames_(core), frames_(&coreFrames_) {}

// This is decided by the transfer syntax UID text, not by the numeric code.
bool DataSetAccess::isBigEndian() const {
  return core_.TransferSyntaxUID == kExplicitVRBigEndianUID;
}

// ---- navigation ---------------------------------------------------------------------------

bool DataSetAccess::DataSetExist() const { return core_.DataSet != nullptr; }

int32_t DataSetAccess::GetElemNum() const {
  return core_.DataSet ? core_.DataSet->Count() : kNotFound;
}

void DataSetAccess::GetFileInfo(std::u16string& TranSyn, bool& IsHaveMeta,
                                bool& IsHaveGroup) const {
  TranSyn = ansiToWide(core_.TransferSyntaxUID);
  IsHaveMeta = core_.HasFileMeta;
  IsHaveGroup = core_.HasGroupLengths;
}

// Returns null both with no data set and with an empty one, so the walking members never index an
// empty list.
TDcmDataSet* DataSetAccess::walkable() {
  TDcmDataSet* ds = core_.DataSet.get();
  return ds && ds->Count() > 0 ? ds : nullptr;
}

// The cursor must name an existing element; -1 or a cursor past the end throws AccessError.
int32_t DataSetAccess::checkedCursor(const TDcmElemList& list) {
  int32_t c = list.CurIndex;
  if (c < 0 || c >= list.Count()) throw AccessError("List index out of bounds");
  return c;
}

void DataSetAccess::putHeader(const TDcmElem& e, Header h) {
  h.Tag = static_cast<int32_t>(e.Tag);
  h.VR = ansiToWide(e.VR);
  h.VL = e.VL;
  h.ElemLevel = e.ElemLevel;
}

int32_t DataSetAccess::goTo(TDcmDataSet& ds, int32_t i, Header h) {
  ds.SetCurIndex(i);
  putHeader(elemAt(ds, i), h);
  return i;
}

// At an end the cursor stays put and the header still describes the current element, but the
// result is -1.
int32_t DataSetAccess::stayAtEnd(TDcmDataSet& ds, Header h) {
  putHeader(elemAt(ds, checkedCursor(ds)), h);
  return kNotFound;
}

// kWholeList goes to index 0. kOneLevel scans back from the cursor for the first shallower element
// and lands just after it. With levels 0,0,1,1,1 and the cursor at 4, index 1 is shallower, so it
// lands on 2; if nothing is shallower it lands on 0.
int32_t DataSetAccess::FirstElem(int32_t& Tag, std::u16string& VR, int32_t& VL, int32_t& ElemLevel,
                                 int32_t MoveMode) {
  TDcmDataSet* ds = walkable();
  if (!ds) return kNotFound;
  Header h{Tag, VR, VL, ElemLevel};
  if (MoveMode == kWholeList) return goTo(*ds, 0, h);
  if (MoveMode != kOneLevel) return kNotFound;
  const int32_t c = checkedCursor(*ds);
  const int32_t b = elemAt(*ds, c).ElemLevel;
  for (int32_t i = c - 1; i >= 0; --i)
    if (elemAt(*ds, i).ElemLevel < b) return goTo(*ds, i + 1, h);
  return goTo(*ds, 0, h);
}

// NextElem and PrevElem both come here, with dir +1 or -1. A cursor on the last element (forward)
// or the first (backward) gives -1 with its own header.
int32_t DataSetAccess::step(Header h, int32_t MoveMode, int32_t dir) {
  TDcmDataSet* ds = walkable();
  if (!ds) return kNotFound;
  const int32_t c = checkedCursor(*ds);
  const int32_t n = ds->Count();
  if (c == (dir > 0 ? n - 1 : 0)) return stayAtEnd(*ds, h);
  if (MoveMode == kWholeList) return goTo(*ds, c + dir, h);
  if (MoveMode != kOneLevel) return kNotFound;
  const int32_t b = elemAt(*ds, c).ElemLevel;
  // Deeper elements are stepped over; a shallower one ends the level.
  for (int32_t i = c + dir; i >= 0 && i < n; i += dir) {
    // Example with levels 0,1,1,0: from 0 forward, indexes 1 and 2 are skipped and 3 is returned.
    // From 2 forward, index 3 is shallower at once, so the cursor stays and -1 is returned.
    const int32_t level = elemAt(*ds, i).ElemLevel;
    if (level < b) return i == c + dir ? stayAtEnd(*ds, h) : goTo(*ds, i - dir, h);
    if (level == b) return goTo(*ds, i, h);
  }
  return stayAtEnd(*ds, h);
}

int32_t DataSetAccess::NextElem(int32_t& Tag, std::u16string& VR, int32_t& VL, int32_t& ElemLevel,
                                int32_t MoveMode) {
  return step(Header{Tag, VR, VL, ElemLevel}, MoveMode, +1);
}

int32_t DataSetAccess::PrevElem(int32_t& Tag, std::u16string& VR, int32_t& VL, int32_t& ElemLevel,
                                int32_t MoveMode) {
  return step(Header{Tag, VR, VL, ElemLevel}, MoveMode, -1);
}

// kOneLevel looks forward for a shallower element and lands on the one before it. Reaching the
// end, it takes the last element unless that one is shallower, in which case it takes the one
// before. With levels 0,1,1,0 and the cursor at 1, the last element is shallower, so it lands on
// 2.
int32_t DataSetAccess::LastElem(int32_t& Tag, std::u16string& VR, int32_t& VL, int32_t& ElemLevel,
                                int32_t MoveMode) {
  TDcmDataSet* ds = walkable();
  if (!ds) return kNotFound;
  Header h{Tag, VR, VL, ElemLevel};
  const int32_t n = ds->Count();
  if (MoveMode == kWholeList) return goTo(*ds, n - 1, h);
  if (MoveMode != kOneLevel) return kNotFound;
  const int32_t c = checkedCursor(*ds);
  const int32_t b = elemAt(*ds, c).ElemLevel;
  for (int32_t i = c + 1; i < n - 1; ++i)
    if (elemAt(*ds, i).ElemLevel < b) return goTo(*ds, i - 1, h);
  if (c == n - 1 || elemAt(*ds, n - 1).ElemLevel >= b) return goTo(*ds, n - 1, h);
  return goTo(*ds, n - 2, h);
}

int32_t DataSetAccess::GetNowElemInfo(int32_t& Tag, std::u16string& VR, int32_t& VL,
                                      int32_t& ElemLevel) {
  TDcmDataSet* ds = walkable();
  if (!ds) return kNotFound;
  return goTo(*ds, checkedCursor(*ds), Header{Tag, VR, VL, ElemLevel});
}

int32_t DataSetAccess::FindByTag(int32_t Tag, std::u16string& VR, int32_t& VL, int32_t& ElemLevel,
                                 int32_t MoveMode) {
  // A match returns its index and fills the header; -1 leaves the cursor and outputs as they were.
  TDcmDataSet* ds = walkable();
  if (!ds) return kNotFound;
  const uint32_t tag = static_cast<uint32_t>(Tag);
  int32_t headerTag = 0;  // the tag argument is an input: its header slot is not handed back
  Header h{headerTag, VR, VL, ElemLevel};
  const int32_t n = ds->Count();
  // kWholeList returns the first match from index 0, so with duplicate tags the earliest one wins.
  if (MoveMode == kWholeList) {
    for (int32_t i = 0; i < n; ++i)
      if (elemAt(*ds, i).Tag == tag) return goTo(*ds, i, h);
    return kNotFound;
  }
  if (MoveMode != kOneLevel) return kNotFound;
  const int32_t c = checkedCursor(*ds);
  const int32_t b = elemAt(*ds, c).ElemLevel;
  // Both scans stop at the first deeper element; shallower ones are compared like the others.
  for (int32_t i = c; i < n && elemAt(*ds, i).ElemLevel <= b; ++i)
    if (elemAt(*ds, i).Tag == tag) return goTo(*ds, i, h);
  for (int32_t i = c; i >= 0 && elemAt(*ds, i).ElemLevel <= b; --i)
    if (elemAt(*ds, i).Tag == tag) return goTo(*ds, i, h);
  return kNotFound;
}

bool DataSetAccess::FindByIndex(int32_t Index, int32_t& Tag, std::u16string& VR, int32_t& VL,
                                int32_t& ElemLevel) {
  TDcmDataSet* ds = core_.DataSet.get();
  if (!ds || Index < 0 || Index >= ds->Count()) return false;
  goTo(*ds, Index, Header{Tag, VR, VL, ElemLevel});
  return true;
}

// Both halves are cut to 16 bits first, so a group of 0x10008 packs as 0x0008.
int32_t DataSetAccess::MakeTag(int32_t GroupNum, int32_t ElementNum) {
  return static_cast<int32_t>(
      PackTag(static_cast<uint16_t>(GroupNum), static_cast<uint16_t>(ElementNum)));
}

// The result is signed 16-bit: a group of 0xFFFE comes back as -2.
int16_t DataSetAccess::MakeGroupTag(int32_t TagNum) {
  return static_cast<int16_t>(GroupOfTag(static_cast<uint32_t>(TagNum)));
}

int16_t DataSetAccess::MakeElementTag(int32_t TagNum) {
  return static_cast<int16_t>(ElementOfTag(static_cast<uint32_t>(TagNum)));
}

// ---- values -------------------------------------------------------------------------------

int32_t DataSetAccess::copyPixelData(std::vector<uint8_t>& VF, size_t n) const {
  // Copies the frames in order into the first n bytes of VF, which must hold n. Two frames of 100
  // bytes with n = 250 copy 200 bytes, zero 50 and return 250.
  size_t at = 0;
  for (size_t f = 0; f < frames_->frameCount() && at < n; ++f) {
    std::span<const uint8_t> frame = frames_->frameBytes(f);
    const size_t take = std::min(frame.size(), n - at);
    std::memcpy(VF.data() + at, frame.data(), take);
    at += take;
  }
  // The element may claim more than the frames hold (a pad byte, an edited length).
  std::fill(VF.begin() + static_cast<std::ptrdiff_t>(at),
            VF.begin() + static_cast<std::ptrdiff_t>(n), uint8_t{0});
  return static_cast<int32_t>(n);
}

int32_t DataSetAccess::GetNowData(std::vector<uint8_t>& VF, std::u16string& TranSyn) {
  TDcmDataSet* ds = walkable();
  if (!ds) return kNotFound;
  const TDcmElem& e = elemAt(*ds, checkedCursor(*ds));
  // A negative VL is taken as unsigned, so the caller's buffer size bounds the copy; a shorter
  // buffer gets a partial value.
  const size_t n = std::min<size_t>(static_cast<uint32_t>(e.VL), VF.size());
  int32_t read = kNotFound;
  // Top-level pixel data of a native transfer syntax has its bytes in the frames, not in the
  // element; TranSyn is set only on success.
  if (e.Tag == kPixelDataTag && e.ElemLevel == 0 && isNativeCode(core_.TransferSyntax) && frames_) {
    read = copyPixelData(VF, n);
  } else if (n <= e.VF.size()) {
    // Valueless elements (sequences, undefined-length items) succeed only with an empty copy.
    std::copy_n(e.VF.begin(), n, VF.begin());
    read = static_cast<int32_t>(n);
  }
  if (read != kNotFound) TranSyn = ansiToWide(core_.TransferSyntaxUID);
  return read;
}

int32_t DataSetAccess::GetNowDataAsString(std::u16string& VF) {
  TDcmDataSet* ds = walkable();
  if (!ds) return kNotFound;
  std::optional<std::string> text = valueAsAnsiText(elemAt(*ds, checkedCursor(*ds)), isBigEndian());
  if (!text) return kNotFound;
  VF = ansiToWide(*text);
  // Returns the byte length of the 8-bit text, not of the UTF-16 result: two double-byte GBK
  // characters return 4 while VF gets 2 units.
  return static_cast<int32_t>(text->size());
}

int32_t DataSetAccess::GetNowDataAs(int32_t IndexOfVM, int32_t& VM, AccessValue& VF) {
  VM = 0;
  TDcmDataSet* ds = walkable();
  if (!ds) return kNotFound;
  return readTypedValue(elemAt(*ds, checkedCursor(*ds)), IndexOfVM, isBigEndian(), VM, VF);
}

AccessValue DataSetAccess::GetValueAsString(int32_t DcmTag) const {
  static constexpr uint32_t kCached[] = {0x00080012, 0x00080016, 0x00080018, 0x00080020, 0x00080060,
                                         0x00080070, 0x00100010, 0x00100020, 0x00100030, 0x00100040,
                                         0x0020000D, 0x0020000E, 0x00280004};
  const uint32_t tag = static_cast<uint32_t>(DcmTag);
  // Only the listed tags, and only with an image source, get text. Any other tag, or one the
  // source caches nothing for, gives no value.
  if (!image_ || std::find(std::begin(kCached), std::end(kCached), tag) == std::end(kCached))
    return std::monostate{};
  std::optional<std::u16string> text = image_->cachedText(tag);
  if (!text) return std::monostate{};
  return *text;
}

ImageAttributes DataSetAccess::imageAttributes() const {
  if (image_) return image_->imageAttributes();
  // Without an image source the core's fields are used, leaving the photometric text empty and the
  // planar configuration, bits stored, high bit and pixel representation at 0.
  ImageAttributes a;
  a.SamplesPerPixel = core_.SamplesPerPixel;
  a.NumberOfFrames = core_.NumberOfFrames;
  a.Rows = core_.Rows;
  a.Columns = core_.Columns;
  a.BitsAllocated = core_.BitsAllocated;
  return a;
}

int32_t DataSetAccess::GetValueAsInt(int32_t DcmTag) const {
  // Unlike imageAttributes, this has no fallback to the core: without an image source every tag
  // gives -1.
  if (!image_) return kNotFound;
  const ImageAttributes a = image_->imageAttributes();
  switch (static_cast<uint32_t>(DcmTag)) {
    case kSamplesPerPixelTag:
      return a.SamplesPerPixel;
    case 0x00280006:
      return a.PlanarConfiguration;
    case kNumberOfFramesTag:
      return a.NumberOfFrames;
    case kRowsTag:
      return a.Rows;
    case kColumnsTag:
      return a.Columns;
    case kBitsAllocatedTag:
      return a.BitsAllocated;
    case 0x00280101:
      return a.BitsStored;
    case 0x00280102:
      return a.HighBit;
    case 0x00280103:
      return a.PixelRepresentation;
    default:
      return kNotFound;
  }
}

// ---- file meta information ----------------------------------------------------------------

int32_t DataSetAccess::FindMetaElem(int32_t Tag, std::u16string& VR, int32_t& VL) {
  // Each scanned index becomes the meta cursor, so a match leaves GetNowMetaElem on it and a miss
  // leaves it on the last element. A miss also gives -1 with VR cleared.
  TFileMeta& meta = core_.FileMeta;
  VR.clear();
  VL = kNotFound;
  const uint32_t tag = static_cast<uint32_t>(Tag);
  for (int32_t i = 0; i < meta.Count(); ++i) {
    meta.SetCurIndex(i);
    const TDcmElem& e = elemAt(meta, i);
    if (e.Tag == tag) {
      VR = ansiToWide(e.VR);
      VL = e.VL;
      return e.VL;
    }
  }
  return kNotFound;
}

int32_t DataSetAccess::GetNowMetaElem(std::vector<uint8_t>& VF) {
  TFileMeta& meta = core_.FileMeta;
  const TDcmElem& e = elemAt(meta, checkedCursor(meta));
  // A negative VL copies nothing yet is returned as is; a buffer or stored value shorter than VL
  // throws.
  const size_t n = e.VL > 0 ? static_cast<size_t>(e.VL) : 0;
  if (n > VF.size() || n > e.VF.size()) throw AccessError("Range check error");
  std::copy_n(e.VF.begin(), n, VF.begin());
  return e.VL;
}

void DataSetAccess::GetPreamble(std::vector<uint8_t>& Preamble) const {
  const auto& bytes = core_.FileMeta.Preamble;
  std::copy_n(bytes.begin(), std::min(bytes.size(), Preamble.size()), Preamble.begin());
}

void DataSetAccess::SetPreamble(std::span<const uint8_t> Preamble) {
  // Always exactly 128 bytes: a shorter value is zero-filled, a longer one cut.
  auto& bytes = core_.FileMeta.Preamble;
  bytes.fill(0);
  std::copy_n(Preamble.begin(), std::min(bytes.size(), Preamble.size()), bytes.begin());
}

// VL must fit in VF. Every meta element with the tag takes the padded value, and true is returned
// even when none matched. The cursor then moves to the last element and the group length is stored
// again.
bool DataSetAccess::SetMetaElem(int32_t Tag, std::span<const uint8_t> VF, int32_t VL) {
  if (VL < 0 || static_cast<size_t>(VL) > VF.size()) return false;
  TFileMeta& meta = core_.FileMeta;
  for (TDcmElem& e : meta.ElemList) {
    if (Tag >= 0 && e.Tag == static_cast<uint32_t>(Tag)) {
      e.VF = paddedValue(VF.first(static_cast<size_t>(VL)), e.VR);
      e.VL = static_cast<int32_t>(e.VF.size());
    }
  }
  meta.SetCurIndex(meta.Count() - 1);
  StoreMetaGroupLength(meta);
  return true;
}

int32_t DataSetAccess::SaveDicom(const std::u16string&) { return kNotFound; }

// A cancelled dialog returns -1; a chosen UTF-8 name goes to SaveDicom as UTF-16.
int32_t DataSetAccess::SaveDicomDialog() {
  platform::FileDialogOptions options;
  options.filter = kSaveDialogFilter;
  if (std::optional<std::string> name = platform::fileDialogs().getSaveFileName(options))
    return SaveDicom(platform::utf8ToUtf16(*name, platform::TextErrorMode::Replace));
  return kNotFound;
}

// ---- building and editing -----------------------------------------------------------------

void DataSetAccess::CreateDcmDataSet() {
  // Without frames, the transfer syntax becomes implicit VR little endian, in the core's UID and
  // the meta element alike.
  if (!frames_ || frames_->frameCount() == 0) {
    core_.TransferSyntaxUID = std::string(kImplicitVRLittleEndianUID);
    const ByteVector uid = PaddedUIDValue(kImplicitVRLittleEndianUID);
    SetMetaElem(static_cast<int32_t>(kTransferSyntaxUIDTag), uid, static_cast<int32_t>(uid.size()));
  }
  // Any earlier data set is dropped. A transfer syntax code above explicit VR big endian is reset
  // to implicit VR little endian.
  core_.DataSet = std::make_unique<TDcmDataSet>();
  if (core_.TransferSyntax > kExplicitVRBigEndian) {
    core_.TransferSyntax = kImplicitVRLittleEndian;
    core_.TransferSyntaxUID = std::string(kImplicitVRLittleEndianUID);
  }
  ImageAttributes a = imageAttributes();
  // An empty photometric interpretation is filled from the bit depth. 16 bits, or 8 bits with one
  // sample, give MONOCHROME2; 8 bits with three samples give RGB; anything else stays empty. The
  // trailing blank makes the 11- and 3-character names even.
  if (a.Photometric.empty()) {
    if (a.BitsAllocated == 16 || (a.BitsAllocated == 8 && a.SamplesPerPixel == 1))
      a.Photometric = "MONOCHROME2 ";
    else if (a.BitsAllocated == 8 && a.SamplesPerPixel == 3)
      a.Photometric = "RGB ";
    if (!a.Photometric.empty() && image_) image_->setPhotometric(a.Photometric);
  }

  // This is read once, after the transfer syntax is settled, so each US value is written in the
  // final byte order.
  const bool big = isBigEndian();
  TDcmDataSet& ds = *core_.DataSet;
  auto append = [&](uint32_t tag, const char* vr, ByteVector value) {
    TDcmElem e;
    e.Tag = tag;
    e.VR = vr;
    e.VL = static_cast<int32_t>(value.size());
    e.VF = std::move(value);
    ds.ElemList.push_back(std::move(e));
  };
  auto us = [&](uint32_t tag, int32_t v) {
    ByteVector value;
    size_t pos = 0;
    if (big)
      WriteUInt16BE(value, pos, static_cast<uint16_t>(v));
    else
      WriteUInt16LE(value, pos, static_cast<uint16_t>(v));
    append(tag, "US", std::move(value));
  };
  auto text = [&](uint32_t tag, const char* vr, const std::string& s) {
    append(tag, vr,
           paddedValue(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()), vr));
  };

  us(kSamplesPerPixelTag, a.SamplesPerPixel);
  text(0x00280004, "CS", a.Photometric);
  us(0x00280006, a.PlanarConfiguration);
  text(kNumberOfFramesTag, "IS", std::to_string(a.NumberOfFrames));
  us(kRowsTag, a.Rows);
  us(kColumnsTag, a.Columns);
  us(kBitsAllocatedTag, a.BitsAllocated);
  us(0x00280101, a.BitsStored);
  us(0x00280102, a.HighBit);
  us(0x00280103, a.PixelRepresentation);

  // The pixel data length describes the frames; a blank-padded text counts as its name.
  const std::string photometric = TrimBlanks(a.Photometric);
  // Computed in 64 bits, with a negative frame count taken as 0. Example: 2 frames of 512 by 512
  // MONOCHROME2 at 16 bits give 524288 pixels and 1048576 bytes. RGB counts 3 bytes a pixel
  // whatever the bit depth; other names count 0.
  const uint64_t pixels = static_cast<uint64_t>(std::max(a.NumberOfFrames, 0)) * a.Rows * a.Columns;
  uint64_t bytes = 0;
  if (photometric == "MONOCHROME1" || photometric == "MONOCHROME2")
    bytes = a.BitsAllocated == 16 ? pixels * 2 : a.BitsAllocated == 8 ? pixels : 0;
  else if (photometric == "RGB")
    bytes = pixels * 3;
  // The element holds only a length; GetNowData takes its bytes from the frames when the transfer
  // syntax is native.
  TDcmElem pixelData;
  pixelData.Tag = kPixelDataTag;
  pixelData.VR = "OW";
  // A length the 32-bit field cannot hold is left 0 rather than wrapped.
  pixelData.VL =
      bytes < kUndefinedLengthField ? static_cast<int32_t>(static_cast<uint32_t>(bytes)) : 0;
  ds.ElemList.push_back(std::move(pixelData));

  // A new list starts with the cursor on its first element and no sequence open.
  ds.SetCurIndex(0);
  openSeqCount_ = 0;
}

void DataSetAccess::DestroyDcmDataSet() { core_.DataSet.reset(); }

bool DataSetAccess::RemoveNowElem() {
  TDcmDataSet* ds = walkable();
  if (!ds) return false;
  const int32_t c = checkedCursor(*ds);
  if (isProtected(elemAt(*ds, c))) return false;
  ds->ElemList.erase(ds->ElemList.begin() + c);
  // The cursor stays at its index (the element that followed), or on the new last element.
  ds->SetCurIndex(std::min(c, ds->Count() - 1));
  return true;
}

bool DataSetAccess::updatePixelData(TDcmDataSet& ds, const std::string& vr, int32_t vl) {
  // Only the value-less native pixel data at the top level can take a new length.
  if (!isNativeCode(core_.TransferSyntax)) return false;
  // The search runs from the end, so the last top-level pixel data is the one changed; its VR and
  // length change, but its value bytes do not.
  for (int32_t i = ds.Count() - 1; i >= 0; --i) {
    TDcmElem& e = elemAt(ds, i);
    if (e.Tag == kPixelDataTag && e.ElemLevel == 0) {
      e.VR = vr;
      e.VL = vl;
      ds.SetCurIndex(i);
      return true;
    }
  }
  return false;
}

// Relies on each level's elements within an item being in tag order. A tag at or above the
// cursor's is looked for forward, a smaller one backward. An equal tag at the same level has its
// VR and value replaced, except for a sequence, which fails.
bool DataSetAccess::insertOrdered(TDcmDataSet& ds, TDcmElem elem, bool isSequence) {
  const int32_t level = elem.ElemLevel;
  const uint32_t tag = elem.Tag;
  const int32_t c = checkedCursor(ds);
  // Every insertion leaves the cursor on the element after the new one.
  auto insertHere = [&](int32_t at) {
    insertAt(ds, at, std::move(elem));
    ds.SetCurIndex(at + 1);
    return true;
  };
  auto replace = [&](int32_t at) {
    if (isSequence) return false;
    TDcmElem& target = elemAt(ds, at);
    target.VR = std::move(elem.VR);
    target.VL = elem.VL;
    target.VF = std::move(elem.VF);
    ds.SetCurIndex(at);
    return true;
  };

  // Going forward, a shallower element or the end of the list ends the search with no place, so a
  // tag above every remaining tag of its level fails.
  if (tag >= elemAt(ds, c).Tag) {
    for (int32_t i = c; i < ds.Count(); ++i) {
      const TDcmElem& e = elemAt(ds, i);
      if (e.ElemLevel < level) return false;
      if (e.ElemLevel > level) continue;
      if (e.Tag == tag) {
        if (isSequence && message_) message_(kSQExistsMessage);
        return replace(i);
      }
      if (e.Tag > tag) return insertHere(i);
    }
    return false;
  }
  for (int32_t i = c - 1; i >= 0; --i) {
    const TDcmElem& e = elemAt(ds, i);
    if (e.ElemLevel < level) return insertHere(i + 1);  // first of its level in the item
    if (e.ElemLevel > level) continue;
    if (e.Tag == tag) return replace(i);
    if (e.Tag < tag) {
      // After an element with a smaller tag, the new one goes past that element's deeper children,
      // so it follows a whole sequence instead of landing inside it.
      int32_t at = i + 1;
      while (at < ds.Count() && elemAt(ds, at).ElemLevel > level) ++at;
      return insertHere(at);
    }
  }
  return insertHere(0);
}

bool DataSetAccess::InsertElem(int32_t Tag, const std::u16string& VR, int32_t VL,
                               std::span<const uint8_t> VF) {
  TDcmDataSet* ds = core_.DataSet.get();
  const uint32_t tag = static_cast<uint32_t>(Tag);
  // Nothing is inserted without a data set, or for an element number of 0 (a group length).
  if (!ds || ElementOfTag(tag) == 0) return false;
  const bool isItem = tag == kItemTag;
  const bool isDelim = isDelimiter(tag);
  const bool isSequence = !isItem && !isDelim && VR == u"SQ";
  // Items and delimiters take no VR; other elements need two capitals and, unless they are a
  // sequence, a VL of at least 0.
  if (!isItem && !isDelim && !isTwoCapitals(VR)) return false;
  if (!isItem && !isDelim && !isSequence && VL < 0) return false;

  const bool empty = ds->Count() == 0;
  const int32_t c = empty ? 0 : checkedCursor(*ds);
  // While a sequence is open, ParseLevel carries over from earlier calls; otherwise it is the
  // cursor element's level, or 0 for an empty list.
  if (empty)
    core_.ParseLevel = 0;
  else if (openSeqCount_ == 0)
    core_.ParseLevel = elemAt(*ds, c).ElemLevel;

  TDcmElem e;
  e.Tag = tag;
  e.VR = isItem || isDelim ? std::string() : wideToAnsi(VR);
  e.ElemLevel = core_.ParseLevel;

  if (!empty) {
    const uint32_t current = elemAt(*ds, c).Tag;
    // With the cursor on an item or a sequence delimiter, only an item may go in front of it.
    if ((current == kItemTag || current == kSequenceDelimitationTag) && !isItem) return false;
  }

  if (isItem || isDelim) {
    if (core_.ParseLevel == 0) return false;
    if (isDelim && openSeqCount_ <= 0) return false;
    e.VL = isItem ? kUndefinedLength : 0;
    insertAt(*ds, c, std::move(e));
    ds->SetCurIndex(c + 1);
    // Building a sequence, traced: SQ at level 0 makes ParseLevel 1 and openSeqCount_ 1. An item
    // goes in at level 1 and raises both to 2, and its elements go in at level 2. The item
    // delimiter goes in at 2 and lowers both to 1; the sequence delimiter goes in at 1 and returns
    // both to 0.
    const int32_t change = isItem ? 1 : -1;
    core_.ParseLevel += change;
    openSeqCount_ += change;
    return true;
  }

  if (isSequence) {
    e.VL = kUndefinedLength;
  } else {
    // A VL beyond the bytes passed throws. The value is padded to even length first, its VL
    // becomes the padded size, and for big endian its bytes are swapped afterwards.
    if (static_cast<size_t>(VL) > VF.size()) throw AccessError("Range check error");
    e.VF = paddedValue(VF.first(static_cast<size_t>(VL)), e.VR);
    e.VL = static_cast<int32_t>(e.VF.size());
    if (isBigEndian()) e.VF = SwapValueBytes(e.VR, e.VL, e.VF);
  }

  if (empty) {
    // Nothing to place against: the element opens the list and becomes current. A sequence
    // needs an element after it to be built in front of.
    if (isSequence) return false;
    insertAt(*ds, 0, std::move(e));
    ds->SetCurIndex(0);
    return true;
  }

  if (openSeqCount_ != 0) {
    // A sequence is being built: everything goes in call order before the cursor's element.
    insertAt(*ds, c, std::move(e));
    ds->SetCurIndex(c + 1);
    // A sequence nested in the open one deepens the level in the same way.
    if (isSequence) {
      ++core_.ParseLevel;
      ++openSeqCount_;
    }
    return true;
  }

  // Top-level pixel data outside a sequence only gets its VR and the given VL, through
  // updatePixelData.
  if (tag == kPixelDataTag && core_.ParseLevel == 0 && !isSequence)
    return updatePixelData(*ds, e.VR, VL);

  if (!insertOrdered(*ds, std::move(e), isSequence)) return false;
  // insertOrdered left the cursor on the element after the new sequence, so the items that follow
  // go in right behind it.
  if (isSequence) {
    ++core_.ParseLevel;
    ++openSeqCount_;
  }
  return true;
}

}  // namespace velmora::dicom
