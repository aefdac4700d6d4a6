#include "data_set_access.h"

#include <algorithm>
#include <cstring>

#include "ansi_text.h"
#include "core/message_sink.h"

namespace velmora::dicom {

using detail::elemAt;
using detail::elemCount;
using detail::setCursor;

namespace {

constexpr uint32_t kItemTag = 0xFFFEE000;
constexpr uint32_t kItemDelimTag = 0xFFFEE00D;
constexpr uint32_t kSeqDelimTag = 0xFFFEE0DD;
constexpr uint32_t kPixelDataTag = 0x7FE00010;
constexpr uint32_t kTransferSyntaxTag = 0x00020010;
constexpr int32_t kNotFound = -1;
constexpr int32_t kUndefinedLength = -1;
constexpr size_t kPreambleSize = 128;
constexpr std::string_view kImplicitLittleUID = "1.2.840.10008.1.2";
// Native transfer syntax codes are below this one; the encapsulated ones start here.
constexpr int32_t kFirstEncapsulatedCode = 4;

uint16_t elementOf(uint32_t tag) { return static_cast<uint16_t>(tag & 0xFFFF); }

bool isDelimiter(uint32_t tag) { return tag == kItemDelimTag || tag == kSeqDelimTag; }

// Pads a value to even length: a blank for the text VRs, 00h for the others.
std::vector<uint8_t> paddedValue(std::span<const uint8_t> bytes, const std::string& vr) {
  std::vector<uint8_t> v(bytes.begin(), bytes.end());
  if (v.size() % 2 != 0) v.push_back(IsTextVR(vr) ? 0x20 : 0x00);
  return v;
}

std::vector<uint8_t> textBytes(std::string_view text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

bool isTwoCapitals(const std::u16string& vr) {
  return vr.size() == 2 && vr[0] >= u'A' && vr[0] <= u'Z' && vr[1] >= u'A' && vr[1] <= u'Z';
}

std::string trimmedBlanks(const std::string& text) {
  size_t b = text.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  size_t e = text.find_last_not_of(' ');
  return text.substr(b, e - b + 1);
}

}  // namespace

DataSetAccess::DataSetAccess() {
  state_.FileMeta = detail::defaultFileMeta();
  state_.TransferSyntaxUID = std::string(kImplicitLittleUID);
}

// ---- navigation ---------------------------------------------------------------------------

bool DataSetAccess::DataSetExist() const { return state_.DataSet != nullptr; }

int32_t DataSetAccess::GetElemNum() const {
  return state_.DataSet ? elemCount(*state_.DataSet) : kNotFound;
}

void DataSetAccess::GetFileInfo(std::u16string& TranSyn, bool& IsHaveMeta,
                                bool& IsHaveGroup) const {
  TranSyn = ansiToWide(state_.TransferSyntaxUID);
  IsHaveMeta = state_.HasFileMeta;
  IsHaveGroup = state_.HasGroupLengths;
}

TDcmDataSet* DataSetAccess::walkable() {
  TDcmDataSet* ds = state_.DataSet.get();
  return ds && elemCount(*ds) > 0 ? ds : nullptr;
}

int32_t DataSetAccess::checkedCursor(const TDcmDataSet& ds) const {
  int32_t c = ds.CurIndex;
  if (c < 0 || c >= elemCount(ds)) throw AccessError("List index out of bounds");
  return c;
}

void DataSetAccess::putHeader(const TDcmElem& e, Header h) {
  h.Tag = static_cast<int32_t>(e.Tag);
  h.VR = ansiToWide(e.VR);
  h.VL = e.VL;
  h.ElemLevel = e.ElemLevel;
}

int32_t DataSetAccess::goTo(TDcmDataSet& ds, int32_t i, Header h) {
  setCursor(ds, i);
  putHeader(elemAt(ds, i), h);
  return i;
}

int32_t DataSetAccess::stayAtEnd(TDcmDataSet& ds, Header h) {
  int32_t c = checkedCursor(ds);
  setCursor(ds, c);
  putHeader(elemAt(ds, c), h);
  return kNotFound;
}

int32_t DataSetAccess::FirstElem(int32_t& Tag, std::u16string& VR, int32_t& VL,
                                 int32_t& ElemLevel, int32_t MoveMode) {
  TDcmDataSet* ds = walkable();
  if (!ds) return kNotFound;
  Header h{Tag, VR, VL, ElemLevel};
  if (MoveMode == kWholeList) return goTo(*ds, 0, h);
  if (MoveMode != kOneLevel) return kNotFound;
  int32_t c = checkedCursor(*ds);
  int32_t b = elemAt(*ds, c).ElemLevel;
  for (int32_t i = c - 1; i >= 0; --i)
    if (elemAt(*ds, i).ElemLevel < b) return goTo(*ds, i + 1, h);
  return goTo(*ds, 0, h);
}

int32_t DataSetAccess::step(Header h, int32_t MoveMode, int32_t dir) {
  TDcmDataSet* ds = walkable();
  if (!ds) return kNotFound;
  const int32_t c = checkedCursor(*ds);
  const int32_t n = elemCount(*ds);
  const int32_t end = dir > 0 ? n - 1 : 0;
  if (c == end) return stayAtEnd(*ds, h);
  if (MoveMode == kWholeList) return goTo(*ds, c + dir, h);
  if (MoveMode != kOneLevel) return kNotFound;
  const int32_t b = elemAt(*ds, c).ElemLevel;
  // Deeper elements are stepped over; a shallower one ends the level.
  for (int32_t i = c + dir; i >= 0 && i < n; i += dir) {
    int32_t level = elemAt(*ds, i).ElemLevel;
    if (level < b) return i == c + dir ? stayAtEnd(*ds, h) : goTo(*ds, i - dir, h);
    if (level == b) return goTo(*ds, i, h);
  }
  return stayAtEnd(*ds, h);
}

int32_t DataSetAccess::NextElem(int32_t& Tag, std::u16string& VR, int32_t& VL,
                                int32_t& ElemLevel, int32_t MoveMode) {
  return step(Header{Tag, VR, VL, ElemLevel}, MoveMode, +1);
}

int32_t DataSetAccess::PrevElem(int32_t& Tag, std::u16string& VR, int32_t& VL,
                                int32_t& ElemLevel, int32_t MoveMode) {
  return step(Header{Tag, VR, VL, ElemLevel}, MoveMode, -1);
}

int32_t DataSetAccess::LastElem(int32_t& Tag, std::u16string& VR, int32_t& VL,
                                int32_t& ElemLevel, int32_t MoveMode) {
  TDcmDataSet* ds = walkable();
  if (!ds) return kNotFound;
  Header h{Tag, VR, VL, ElemLevel};
  int32_t n = elemCount(*ds);
  if (MoveMode == kWholeList) return goTo(*ds, n - 1, h);
  if (MoveMode != kOneLevel) return kNotFound;
  int32_t c = checkedCursor(*ds);
  int32_t b = elemAt(*ds, c).ElemLevel;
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

int32_t DataSetAccess::FindByTag(int32_t Tag, std::u16string& VR, int32_t& VL,
                                 int32_t& ElemLevel, int32_t MoveMode) {
  TDcmDataSet* ds = walkable();
  if (!ds) return kNotFound;
  const uint32_t tag = static_cast<uint32_t>(Tag);
  int32_t unusedTag = 0;
  Header h{unusedTag, VR, VL, ElemLevel};
  int32_t n = elemCount(*ds);
  if (MoveMode == kWholeList) {
    for (int32_t i = 0; i < n; ++i)
      if (elemAt(*ds, i).Tag == tag) return goTo(*ds, i, h);
    return kNotFound;
  }
  if (MoveMode != kOneLevel) return kNotFound;
  int32_t c = checkedCursor(*ds);
  int32_t b = elemAt(*ds, c).ElemLevel;
  for (int32_t i = c; i < n && elemAt(*ds, i).ElemLevel <= b; ++i)
    if (elemAt(*ds, i).Tag == tag) return goTo(*ds, i, h);
  for (int32_t i = c; i >= 0 && elemAt(*ds, i).ElemLevel <= b; --i)
    if (elemAt(*ds, i).Tag == tag) return goTo(*ds, i, h);
  return kNotFound;
}

bool DataSetAccess::FindByIndex(int32_t Index, int32_t& Tag, std::u16string& VR, int32_t& VL,
                                int32_t& ElemLevel) {
  TDcmDataSet* ds = state_.DataSet.get();
  if (!ds || Index < 0 || Index >= elemCount(*ds)) return false;
  goTo(*ds, Index, Header{Tag, VR, VL, ElemLevel});
  return true;
}

int32_t DataSetAccess::MakeTag(int32_t GroupNum, int32_t ElementNum) {
  uint32_t tag = (static_cast<uint32_t>(GroupNum) & 0xFFFF) << 16 |
                 (static_cast<uint32_t>(ElementNum) & 0xFFFF);
  return static_cast<int32_t>(tag);
}

int16_t DataSetAccess::MakeGroupTag(int32_t TagNum) {
  return static_cast<int16_t>(static_cast<uint32_t>(TagNum) >> 16);
}

int16_t DataSetAccess::MakeElementTag(int32_t TagNum) {
  return static_cast<int16_t>(static_cast<uint32_t>(TagNum) & 0xFFFF);
}

// ---- values -------------------------------------------------------------------------------

int32_t DataSetAccess::copyPixelData(std::vector<uint8_t>& VF, size_t n) const {
  size_t at = 0;
  for (size_t f = 0; f < frames_->frameCount() && at < n; ++f) {
    std::span<const uint8_t> frame = frames_->frameBytes(f);
    size_t take = std::min(frame.size(), n - at);
    std::memcpy(VF.data() + at, frame.data(), take);
    at += take;
  }
  // The element may claim more than the frames hold (a pad byte, an edited VL).
  std::fill(VF.begin() + static_cast<std::ptrdiff_t>(at), VF.begin() + static_cast<std::ptrdiff_t>(n), 0);
  return static_cast<int32_t>(n);
}

int32_t DataSetAccess::GetNowData(std::vector<uint8_t>& VF, std::u16string& TranSyn) {
  TDcmDataSet* ds = walkable();
  if (!ds) return kNotFound;
  int32_t c = checkedCursor(*ds);
  setCursor(*ds, c);
  const TDcmElem& e = elemAt(*ds, c);
  const size_t n = std::min<size_t>(static_cast<uint32_t>(e.VL), VF.size());
  int32_t read = kNotFound;
  if (e.Tag == kPixelDataTag && e.ElemLevel == 0 &&
      state_.TransferSyntax < kFirstEncapsulatedCode && frames_) {
    read = copyPixelData(VF, n);
  } else if (n <= e.VF.size()) {
    // Also the valueless elements: they succeed only with an empty copy.
    std::copy_n(e.VF.begin(), n, VF.begin());
    read = static_cast<int32_t>(n);
  }
  if (read != kNotFound) TranSyn = ansiToWide(state_.TransferSyntaxUID);
  return read;
}

int32_t DataSetAccess::GetNowDataAsString(std::u16string& VF) {
  TDcmDataSet* ds = walkable();
  if (!ds) return kNotFound;
  int32_t c = checkedCursor(*ds);
  setCursor(*ds, c);
  std::optional<std::string> text = valueAsAnsiText(elemAt(*ds, c), isBigEndian());
  if (!text) return kNotFound;
  VF = ansiToWide(*text);
  return static_cast<int32_t>(text->size());
}

int32_t DataSetAccess::GetNowDataAs(int32_t IndexOfVM, int32_t& VM, AccessValue& VF) {
  VM = 0;
  TDcmDataSet* ds = walkable();
  if (!ds) return kNotFound;
  int32_t c = checkedCursor(*ds);
  setCursor(*ds, c);
  return readTypedValue(elemAt(*ds, c), IndexOfVM, isBigEndian(), VM, VF);
}

AccessValue DataSetAccess::GetValueAsString(int32_t DcmTag) const {
  static constexpr uint32_t kCached[] = {0x00080012, 0x00080016, 0x00080018, 0x00080020,
                                         0x00080060, 0x00080070, 0x00100010, 0x00100020,
                                         0x00100030, 0x00100040, 0x0020000D, 0x0020000E,
                                         0x00280004};
  const uint32_t tag = static_cast<uint32_t>(DcmTag);
  if (!image_ || std::find(std::begin(kCached), std::end(kCached), tag) == std::end(kCached))
    return std::monostate{};
  std::optional<std::u16string> text = image_->cachedText(tag);
  if (!text) return std::monostate{};
  return *text;
}

int32_t DataSetAccess::GetValueAsInt(int32_t DcmTag) const {
  if (!image_) return kNotFound;
  const ImageAttributes a = image_->imageAttributes();
  switch (static_cast<uint32_t>(DcmTag)) {
    case 0x00280002: return a.SamplesPerPixel;
    case 0x00280006: return a.PlanarConfiguration;
    case 0x00280008: return a.NumberOfFrames;
    case 0x00280010: return a.Rows;
    case 0x00280011: return a.Columns;
    case 0x00280100: return a.BitsAllocated;
    case 0x00280101: return a.BitsStored;
    case 0x00280102: return a.HighBit;
    case 0x00280103: return a.PixelRepresentation;
    default: return kNotFound;
  }
}

// ---- file meta information ----------------------------------------------------------------

int32_t DataSetAccess::FindMetaElem(int32_t Tag, std::u16string& VR, int32_t& VL) {
  TFileMeta* meta = state_.FileMeta.get();
  if (!meta) return kNotFound;
  VR.clear();
  VL = kNotFound;
  const uint32_t tag = static_cast<uint32_t>(Tag);
  for (int32_t i = 0; i < detail::metaCount(*meta); ++i) {
    detail::setMetaCursor(*meta, i);
    const TDcmElem& e = detail::metaAt(*meta, i);
    if (e.Tag == tag) {
      VR = ansiToWide(e.VR);
      VL = e.VL;
      return e.VL;
    }
  }
  return kNotFound;
}

int32_t DataSetAccess::GetNowMetaElem(std::vector<uint8_t>& VF) {
  TFileMeta* meta = state_.FileMeta.get();
  if (!meta) return kNotFound;
  int32_t c = meta->CurIndex;
  if (c < 0 || c >= detail::metaCount(*meta)) throw AccessError("List index out of bounds");
  detail::setMetaCursor(*meta, c);
  const TDcmElem& e = detail::metaAt(*meta, c);
  size_t n = e.VL > 0 ? static_cast<size_t>(e.VL) : 0;
  if (n > VF.size() || n > e.VF.size()) throw AccessError("Range check error");
  std::copy_n(e.VF.begin(), n, VF.begin());
  return e.VL;
}

void DataSetAccess::GetPreamble(std::vector<uint8_t>& Preamble) const {
  if (!state_.FileMeta) return;
  std::span<const uint8_t> bytes = detail::preambleBytes(*state_.FileMeta);
  size_t n = std::min({bytes.size(), Preamble.size(), kPreambleSize});
  std::copy_n(bytes.begin(), n, Preamble.begin());
}

void DataSetAccess::SetPreamble(std::span<const uint8_t> Preamble) {
  if (state_.FileMeta) detail::storePreamble(*state_.FileMeta, Preamble);
}

bool DataSetAccess::SetMetaElem(int32_t Tag, std::span<const uint8_t> VF, int32_t VL) {
  TFileMeta* meta = state_.FileMeta.get();
  if (!meta || VL < 0 || static_cast<size_t>(VL) > VF.size()) return false;
  const int32_t count = detail::metaCount(*meta);
  for (int32_t i = 0; i < count; ++i) {
    TDcmElem& e = detail::metaAt(*meta, i);
    if (Tag >= 0 && e.Tag == static_cast<uint32_t>(Tag)) {
      e.VF = paddedValue(VF.first(static_cast<size_t>(VL)), e.VR);
      e.VL = static_cast<int32_t>(e.VF.size());
    }
  }
  if (count > 0) detail::setMetaCursor(*meta, count - 1);
  uint32_t groupLength = 0;
  for (int32_t i = 0; i < count; ++i) {
    const TDcmElem& e = detail::metaAt(*meta, i);
    if (elementOf(e.Tag) != 0) groupLength += static_cast<uint32_t>(e.VL) + (e.VR == "OB" ? 12 : 8);
  }
  for (int32_t i = 0; i < count; ++i) {
    TDcmElem& e = detail::metaAt(*meta, i);
    if (elementOf(e.Tag) == 0) {
      e.VL = 4;
      e.VF = {static_cast<uint8_t>(groupLength), static_cast<uint8_t>(groupLength >> 8),
              static_cast<uint8_t>(groupLength >> 16), static_cast<uint8_t>(groupLength >> 24)};
    }
  }
  return true;
}

int32_t DataSetAccess::SaveDicom(const std::u16string&) { return kNotFound; }

int32_t DataSetAccess::SaveDicomDialog() {
  if (dialog_) {
    FileDialogRequest request{u"DICOM文件(*.dcm)|*.dcm|所有文件(*.*)|*.*", u"dcm"};
    if (std::optional<std::u16string> name = dialog_->askSaveFileName(request))
      return SaveDicom(*name);
  }
  return kNotFound;
}

// ---- building and editing -----------------------------------------------------------------

void DataSetAccess::setTransferSyntaxUIDMeta(const std::string& uid, const std::string& padded) {
  state_.TransferSyntaxUID = uid;
  std::vector<uint8_t> value = textBytes(padded);
  SetMetaElem(static_cast<int32_t>(kTransferSyntaxTag), value, static_cast<int32_t>(value.size()));
}

void DataSetAccess::CreateDcmDataSet() {
  if (!frames_ || frames_->frameCount() == 0)
    setTransferSyntaxUIDMeta(std::string(kImplicitLittleUID), "1.2.840.10008.1.2 ");
  state_.DataSet = detail::newDataSet();
  if (state_.TransferSyntax >= kFirstEncapsulatedCode) {
    state_.TransferSyntax = 1;
    state_.TransferSyntaxUID = std::string(kImplicitLittleUID);
  }
  ImageAttributes a = image_ ? image_->imageAttributes() : ImageAttributes{};
  if (a.Photometric.empty()) {
    if (a.BitsAllocated == 16 || (a.BitsAllocated == 8 && a.SamplesPerPixel == 1))
      a.Photometric = "MONOCHROME2 ";
    else if (a.BitsAllocated == 8 && a.SamplesPerPixel == 3)
      a.Photometric = "RGB ";
    if (!a.Photometric.empty() && image_) image_->setPhotometric(a.Photometric);
  }

  const bool big = isBigEndian();
  TDcmDataSet& ds = *state_.DataSet;
  auto append = [&](uint32_t tag, const char* vr, std::vector<uint8_t> value) {
    TDcmElem e;
    e.Tag = tag;
    e.VR = vr;
    e.VL = static_cast<int32_t>(value.size());
    e.VF = std::move(value);
    detail::insertElemAt(ds, elemCount(ds), std::move(e));
  };
  auto us = [&](uint32_t tag, int32_t v) {
    uint8_t lo = static_cast<uint8_t>(v), hi = static_cast<uint8_t>(v >> 8);
    append(tag, "US", big ? std::vector<uint8_t>{hi, lo} : std::vector<uint8_t>{lo, hi});
  };
  auto text = [&](uint32_t tag, const char* vr, const std::string& s) {
    append(tag, vr, paddedValue(textBytes(s), vr));
  };

  us(0x00280002, a.SamplesPerPixel);
  text(0x00280004, "CS", a.Photometric);
  us(0x00280006, a.PlanarConfiguration);
  text(0x00280008, "IS", std::to_string(a.NumberOfFrames));
  us(0x00280010, a.Rows);
  us(0x00280011, a.Columns);
  us(0x00280100, a.BitsAllocated);
  us(0x00280101, a.BitsStored);
  us(0x00280102, a.HighBit);
  us(0x00280103, a.PixelRepresentation);

  // The pixel data length describes the frames; the padded texts above count as their names.
  const std::string photometric = trimmedBlanks(a.Photometric);
  uint64_t pixels = static_cast<uint64_t>(std::max(a.NumberOfFrames, 0)) * a.Rows * a.Columns;
  uint64_t bytes = 0;
  if (photometric == "MONOCHROME1" || photometric == "MONOCHROME2")
    bytes = a.BitsAllocated == 16 ? pixels * 2 : a.BitsAllocated == 8 ? pixels : 0;
  else if (photometric == "RGB")
    bytes = pixels * 3;
  TDcmElem pixelData;
  pixelData.Tag = kPixelDataTag;
  pixelData.VR = "OW";
  pixelData.VL = bytes <= 0xFFFFFFFEu ? static_cast<int32_t>(static_cast<uint32_t>(bytes)) : 0;
  detail::insertElemAt(ds, elemCount(ds), std::move(pixelData));

  setCursor(ds, 0);
  state_.OpenSeqCount = 0;
}

void DataSetAccess::DestroyDcmDataSet() { state_.DataSet.reset(); }

bool DataSetAccess::RemoveNowElem() {
  TDcmDataSet* ds = walkable();
  if (!ds) return false;
  int32_t c = checkedCursor(*ds);
  const TDcmElem& e = elemAt(*ds, c);
  switch (e.Tag) {
    case 0x00280002: case 0x00280004: case 0x00280006: case 0x00280010: case 0x00280011:
    case 0x00280100: case 0x00280101: case 0x00280102: case 0x00280103:
    case kPixelDataTag: case kItemTag: case kItemDelimTag: case kSeqDelimTag:
      return false;
    default:
      break;
  }
  if (e.VR == "SQ") return false;
  detail::eraseElemAt(*ds, c);
  int32_t n = elemCount(*ds);
  setCursor(*ds, n == 0 ? -1 : std::min(c, n - 1));
  return true;
}

bool DataSetAccess::updatePixelData(TDcmDataSet& ds, const std::string& vr, int32_t vl) {
  // Only the value-less native pixel data at the top level can take a new length.
  if (state_.TransferSyntax >= kFirstEncapsulatedCode) return false;
  for (int32_t i = elemCount(ds) - 1; i >= 0; --i) {
    TDcmElem& e = elemAt(ds, i);
    if (e.Tag == kPixelDataTag && e.ElemLevel == 0) {
      e.VR = vr;
      e.VL = vl;
      setCursor(ds, i);
      return true;
    }
  }
  return false;
}

bool DataSetAccess::insertOrdered(TDcmDataSet& ds, TDcmElem elem, bool isSequence) {
  const int32_t level = elem.ElemLevel;
  const uint32_t tag = elem.Tag;
  const int32_t c = checkedCursor(ds);
  auto insertAt = [&](int32_t at) {
    detail::insertElemAt(ds, at, std::move(elem));
    setCursor(ds, at + 1);
    return true;
  };
  auto replace = [&](int32_t at) {
    if (isSequence) return false;
    TDcmElem& target = elemAt(ds, at);
    target.VR = elem.VR;
    target.VL = elem.VL;
    target.VF = std::move(elem.VF);
    setCursor(ds, at);
    return true;
  };

  if (tag >= elemAt(ds, c).Tag) {
    for (int32_t i = c; i < elemCount(ds); ++i) {
      const TDcmElem& e = elemAt(ds, i);
      if (e.ElemLevel < level) return false;
      if (e.ElemLevel > level) continue;
      if (e.Tag == tag) {
        if (isSequence) platform::showMessage("The SQ element exists.Insert fail!");
        return replace(i);
      }
      if (e.Tag > tag) return insertAt(i);
    }
    return false;
  }
  for (int32_t i = c - 1; i >= 0; --i) {
    const TDcmElem& e = elemAt(ds, i);
    if (e.ElemLevel < level) return insertAt(i + 1);
    if (e.ElemLevel > level) continue;
    if (e.Tag == tag) return replace(i);
    if (e.Tag < tag) {
      int32_t at = i + 1;
      while (at < elemCount(ds) && elemAt(ds, at).ElemLevel > level) ++at;
      return insertAt(at);
    }
  }
  return insertAt(0);
}

bool DataSetAccess::InsertElem(int32_t Tag, const std::u16string& VR, int32_t VL,
                               std::span<const uint8_t> VF) {
  TDcmDataSet* ds = state_.DataSet.get();
  const uint32_t tag = static_cast<uint32_t>(Tag);
  if (!ds || elementOf(tag) == 0) return false;
  const bool isItem = tag == kItemTag;
  const bool isDelim = isDelimiter(tag);
  const bool isSequence = !isItem && !isDelim && VR == u"SQ";
  if (!isItem && !isDelim && !isTwoCapitals(VR)) return false;
  if (!isItem && !isDelim && !isSequence && VL < 0) return false;

  const bool empty = elemCount(*ds) == 0;
  if (empty) {
    state_.ParseLevel = 0;
  } else if (state_.OpenSeqCount == 0) {
    state_.ParseLevel = elemAt(*ds, checkedCursor(*ds)).ElemLevel;
  }
  const int32_t c = empty ? 0 : checkedCursor(*ds);

  TDcmElem e;
  e.Tag = tag;
  e.VR = isItem || isDelim ? std::string() : wideToAnsi(VR);
  e.ElemLevel = state_.ParseLevel;

  if (!empty) {
    uint32_t current = elemAt(*ds, c).Tag;
    if ((current == kItemTag || current == kSeqDelimTag) && !isItem) return false;
  }

  if (isItem || isDelim) {
    if (state_.ParseLevel == 0) return false;
    if (isDelim && state_.OpenSeqCount <= 0) return false;
    e.VL = isItem ? kUndefinedLength : 0;
    detail::insertElemAt(*ds, c, std::move(e));
    setCursor(*ds, c + 1);
    const int32_t step = isItem ? 1 : -1;
    state_.ParseLevel += step;
    state_.OpenSeqCount += step;
    return true;
  }

  if (isSequence) {
    e.VL = kUndefinedLength;
  } else {
    if (static_cast<size_t>(VL) > VF.size()) throw AccessError("Range check error");
    e.VF = paddedValue(VF.first(static_cast<size_t>(VL)), e.VR);
    e.VL = static_cast<int32_t>(e.VF.size());
    if (isBigEndian()) e.VF = SwapValueBytes(e.VR, e.VL, e.VF);
  }

  if (empty) {
    // Nothing to place against: the element opens the list and becomes current. A sequence
    // needs an element after it to be built in front of.
    if (isSequence) return false;
    detail::insertElemAt(*ds, 0, std::move(e));
    setCursor(*ds, 0);
    return true;
  }

  if (state_.OpenSeqCount != 0) {
    detail::insertElemAt(*ds, c, std::move(e));
    setCursor(*ds, c + 1);
    if (isSequence) {
      ++state_.ParseLevel;
      ++state_.OpenSeqCount;
    }
    return true;
  }

  if (tag == kPixelDataTag && state_.ParseLevel == 0 && !isSequence)
    return updatePixelData(*ds, e.VR, VL);

  if (!insertOrdered(*ds, std::move(e), isSequence)) return false;
  if (isSequence) {
    ++state_.ParseLevel;
    ++state_.OpenSeqCount;
  }
  return true;
}

}  // namespace velmora::dicom
