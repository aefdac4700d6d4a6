#include "dataset/control_data_set.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "core/atomic_file.h"
#include "dicom/access/ansi_text.h"
#include "dicom/core/dcm_tags.h"
#include "dicom/core/dcmelemfun.h"
#include "dicom/core/default_file_meta.h"
#include "dicom/core/repeated_elements.h"
#include "dicom/core/transfer_syntax.h"
#include "dicom/io/dcm_reader.h"
#include "dicom/writer/dcm_writer.h"
#include "dicom/writer/save_data_set.h"
#include "ul/comm_fun.h"

namespace velmora::network {

namespace {

constexpr int kControlRle = 22;
constexpr uint32_t kWindowCenterTag = 0x00281050u;
constexpr uint32_t kRescaleSlopeTag = 0x00281053u;

bool isTopLevelPixelData(const dicom::TDcmElem& e) {
  return e.Tag == dicom::kPixelDataTag && e.ElemLevel == 0;
}

// A UID or text value cut at its first NUL and stripped of blanks.
std::string textValue(const dicom::TDcmElem& e) {
  std::string text(e.VF.begin(), e.VF.end());
  if (const size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  return dicom::TrimBlanks(text);
}

// The first value of a decimal string, as a number; false when it is not one.
bool firstDecimalIsNumber(const dicom::TDcmElem& e) {
  std::string text = textValue(e);
  text.resize(std::min(text.find('\\'), text.size()));
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return true;  // no value
  text = text.substr(first, text.find_last_not_of(' ') + 1 - first);
  // What std::stod takes: the whole text converted, and in range.
  errno = 0;
  char* end = nullptr;
  (void)std::strtod(text.c_str(), &end);
  return end != text.c_str() && errno != ERANGE && end == text.c_str() + text.size();
}

// Gives a large buffer that is about to be written its memory at once, in huge pages where the
// system has them, rather than a page fault at a time as it is first written: most of a large
// file's load went into those faults. Both are hints; a kernel without them leaves the pages to
// the faults. Smaller buffers are mostly memory the allocator hands out again, already in place.
void populate(MessageBytes& bytes) {
  constexpr uintptr_t kPage = 4096;
  constexpr size_t kPopulatedFrom = size_t{4} << 20;
  if (bytes.size() < kPopulatedFrom) return;
  const auto begin = (reinterpret_cast<uintptr_t>(bytes.data()) + kPage - 1) & ~(kPage - 1);
  const auto end = (reinterpret_cast<uintptr_t>(bytes.data()) + bytes.size()) & ~(kPage - 1);
  void* const from = reinterpret_cast<void*>(begin);
  ::madvise(from, end - begin, MADV_HUGEPAGE);
  ::madvise(from, end - begin, MADV_POPULATE_WRITE);
}

// The whole file, read straight into storage that was not zero-filled first.
platform::Result<MessageBytes> readWholeFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return platform::failure("cannot open the file");
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return platform::failure("not a regular file");
  }
  MessageBytes bytes;
  try {
    bytes.resize(static_cast<size_t>(st.st_size));
  } catch (const std::bad_alloc&) {
    ::close(fd);
    return platform::failure("the file does not fit in memory");
  }
  populate(bytes);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  if (done != bytes.size()) return platform::failure("cannot read the file");
  return bytes;
}

// Explicit VR little endian meta element with a 16-bit or (OB) 32-bit length.
void appendMetaElem(std::vector<uint8_t>& out, uint32_t tag, const char* vr,
                    std::span<const uint8_t> value) {
  auto u16 = [&](uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    u16(static_cast<uint16_t>(v));
    u16(static_cast<uint16_t>(v >> 16));
  };
  u16(static_cast<uint16_t>(tag >> 16));
  u16(static_cast<uint16_t>(tag));
  out.push_back(static_cast<uint8_t>(vr[0]));
  out.push_back(static_cast<uint8_t>(vr[1]));
  if (std::strcmp(vr, "OB") == 0) {
    u16(0);
    u32(static_cast<uint32_t>(value.size()));
  } else {
    u16(static_cast<uint16_t>(value.size()));
  }
  out.insert(out.end(), value.begin(), value.end());
}

// UIDs are padded with NUL to even length, texts with a blank.
std::vector<uint8_t> padded(std::string_view text, char pad) {
  std::vector<uint8_t> v(text.begin(), text.end());
  if (v.size() % 2) v.push_back(static_cast<uint8_t>(pad));
  return v;
}

}  // namespace

int controlSyntaxCode(int dicomCode) {
  return dicomCode == dicom::kRleLossless ? kControlRle : dicomCode;
}

int dicomSyntaxCode(int controlCode) {
  return controlCode == kControlRle ? dicom::kRleLossless : controlCode;
}

size_t EncodedDataSet::heldBytes() const {
  size_t held = 0;
  for (const std::vector<uint8_t>& run : runs_) held += run.capacity();
  return held;
}

std::vector<uint8_t>& EncodedDataSet::openRun() { return runs_.emplace_back(); }

void EncodedDataSet::closeRun() {
  std::vector<uint8_t>& run = runs_.back();
  if (run.empty()) {
    runs_.pop_back();
    return;
  }
  view(run);
}

void EncodedDataSet::view(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;
  parts_.push_back(bytes);
  size_ += bytes.size();
}

template <class Take>
void EncodedDataSet::forRange(size_t offset, size_t count, Take&& take) const {
  const size_t end = std::min(size(), offset + count);
  size_t partStart = 0;
  for (std::span<const uint8_t> part : parts_) {
    if (offset >= end) break;
    const size_t partEnd = partStart + part.size();
    if (offset < partEnd) {
      const size_t n = std::min(end, partEnd) - offset;
      take(part.subspan(offset - partStart, n));
      offset += n;
    }
    partStart = partEnd;
  }
}

void EncodedDataSet::copyRange(size_t offset, size_t count, std::vector<uint8_t>& out) const {
  forRange(offset, count, [&](std::span<const uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
  });
}

void EncodedDataSet::viewRange(size_t offset, size_t count,
                               std::vector<std::span<const uint8_t>>& out) const {
  forRange(offset, count, [&](std::span<const uint8_t> bytes) { out.push_back(bytes); });
}

struct ControlDataSet::Parsed {
  dicom::DcmCoreState core;
  MessageBytes bytes;
  int64_t pixelDataPos = -1;
};

ControlDataSet::ControlDataSet() {
  access_.setFrameSource(nullptr);
  core_.DataSet = std::make_unique<dicom::TDcmDataSet>();
  core_.TransferSyntaxUID.clear();
}

void ControlDataSet::notify(const std::string& text) const {
  if (message_) message_(text);
}

int ControlDataSet::LoadDicomFile(const std::filesystem::path& path) {
  platform::Result<MessageBytes> bytes = readWholeFile(path);
  if (!bytes.succeeded()) return -1;
  return LoadDicomBuffer(std::move(*bytes));
}

namespace {

// Gives the whole pages among the first `end` bytes of `bytes` back to the system; they read as
// zeros afterwards.
class PageReleaser {
 public:
  explicit PageReleaser(MessageBytes& bytes) : bytes_(bytes) {}
  void operator()(size_t end) {
    static const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t begin = reinterpret_cast<uintptr_t>(bytes_.data());
    const uintptr_t from = (begin + done_ + page - 1) & ~(page - 1);
    const uintptr_t to = (begin + std::min(end, bytes_.size())) & ~(page - 1);
    if (to <= from) return;
    ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
    done_ = to - begin;
  }

 private:
  MessageBytes& bytes_;
  size_t done_ = 0;
};

// Reads the data set body with the reader of `dicomCode` from `offset`; the native pixel value's
// position, -1 when there is none; fails when the body does not parse. Long values before the
// pixel data are copied into their elements and their bytes in `bytes` given back as they go:
// the data set is held once while it is parsed, and `bytes` is of no use after a failure.
platform::Result<int64_t> parseBody(MessageBytes& bytes, size_t offset, int dicomCode,
                                    dicom::DcmCoreState& core) {
  core.TransferSyntax = dicomCode;
  core.ParseLevel = 0;
  const int r = dicom::ReadDataSetBody(bytes, offset, core, PageReleaser(bytes));
  if (r != 0 || !core.DataSet) return platform::failure("the data set does not parse");
  auto& list = core.DataSet->ElemList;
  int64_t pixelPos = -1;
  const auto pixel = std::find_if(list.begin(), list.end(), isTopLevelPixelData);
  if (dicom::IsNativeTransferSyntax(dicomCode) && pixel != list.end()) {
    const int32_t vl = pixel->VL;
    if (vl < 0 || offset > bytes.size() || static_cast<size_t>(vl) > bytes.size() - offset)
      return platform::failure("the pixel data runs past the end");
    pixelPos = static_cast<int64_t>(offset);
  }
  core.HasGroupLengths = dicom::RemoveGroupLengthsAndPadding(*core.DataSet);
  if (list.empty()) return platform::failure("the data set is empty");
  core.DataSet->SetCurIndex(0);
  return pixelPos;
}

}  // namespace

int ControlDataSet::LoadDicomBuffer(MessageBytes bytes) {
  Parsed p;
  p.core.HasFileMeta = false;
  p.core.HasGroupLengths = false;
  size_t offset = 0;
  const int code = dicom::ReadFileMeta(bytes, p.core, offset);
  if (code <= 0) return -1;
  platform::Result<int64_t> pos = parseBody(bytes, offset, code, p.core);
  if (!pos.succeeded()) return -1;
  p.pixelDataPos = *pos;
  p.bytes = std::move(bytes);
  return commit(std::move(p));
}

int ControlDataSet::LoadReceivedDataSet(MessageBytes message, size_t start, int controlCode) {
  const int code = dicomSyntaxCode(controlCode);
  const std::string uid = dicom::UIDOfTransferSyntaxCode(code);
  if (uid.empty() || start > message.size()) return -1;
  Parsed p;
  dicom::CreateDefaultFileMeta(p.core);
  dicom::SetMetaValue(p.core.FileMeta, dicom::kTransferSyntaxUIDTag, dicom::PaddedUIDValue(uid));
  p.core.TransferSyntaxUID = uid;
  p.core.HasFileMeta = false;
  platform::Result<int64_t> pos = parseBody(message, start, code, p.core);
  if (!pos.succeeded()) return -1;
  p.pixelDataPos = *pos;
  p.bytes = std::move(message);
  return commit(std::move(p));
}

int ControlDataSet::commit(Parsed&& p) {
  // Cached attributes from the top level.
  p.core.NumberOfFrames = 1;
  p.core.Rows = 0;
  p.core.Columns = 0;
  p.core.SamplesPerPixel = 0;
  p.core.BitsAllocated = 0;
  dicom::ReadFrameGeometry(p.core);
  std::string sopClass, sopInstance;
  bool badNumber = false;
  for (const dicom::TDcmElem& e : p.core.DataSet->ElemList) {
    if (e.ElemLevel != 0) continue;
    if (e.Tag == dicom::kSOPClassUIDTag) sopClass = textValue(e);
    if (e.Tag == dicom::kSOPInstanceUIDTag) sopInstance = textValue(e);
    if (e.Tag >= kWindowCenterTag && e.Tag <= kRescaleSlopeTag && !firstDecimalIsNumber(e))
      badNumber = true;
  }
  // Without native pixel data to point into, the buffer holds only copies of the values.
  MessageBytes released = std::move(fileBytes_);
  if (!dicom::IsNativeTransferSyntax(p.core.TransferSyntax) || p.pixelDataPos < 0) {
    released = std::move(p.bytes);
    p.bytes = MessageBytes();
    p.pixelDataPos = -1;
  }
  // What was written of it is what it holds in memory; the rest is address space.
  spare_ = released.size() <= kSpareBytes ? std::move(released) : MessageBytes();
  spare_.clear();
  core_ = std::move(p.core);
  fileBytes_ = std::move(p.bytes);
  pixelDataPos_ = p.pixelDataPos;
  sopClassUid_ = std::move(sopClass);
  sopInstanceUid_ = std::move(sopInstance);
  if (badNumber) notify("Error in GetCriticalDataElem");
  return 0;
}

void ControlDataSet::Release() {
  core_ = dicom::DcmCoreState();
  MessageBytes().swap(fileBytes_);
  MessageBytes().swap(spare_);
  pixelDataPos_ = -1;
  sopClassUid_.clear();
  sopInstanceUid_.clear();
  // The many small values of a large data set leave the heap in pieces the allocator keeps.
  ::malloc_trim(0);
}

platform::Result<EncodedDataSet> ControlDataSet::Encode(bool withGroupLengths, int targetCode) {
  using R = platform::Result<EncodedDataSet>;
  if (!core_.DataSet) return platform::failure("no data set");
  const int code = core_.TransferSyntax;
  if (code <= 0) return platform::failure("no transfer syntax");
  const int target = targetCode == 0 ? code : dicomSyntaxCode(targetCode);
  if (target != code &&
      (!dicom::IsNativeTransferSyntax(code) || !dicom::IsNativeTransferSyntax(target)))
    return platform::failure("only native transfer syntaxes are converted");
  R result = platform::failure("not encoded");
  // A tag given twice at the top level is encoded once, by its first copy: later copies (with
  // their items) are set aside while encoding, and put back where they were.
  auto& list = core_.DataSet->ElemList;
  std::vector<std::pair<size_t, std::vector<dicom::TDcmElem>>> setAside;
  if (!dicom::RepeatedTopLevelElements(list).empty()) {
    dicom::RemoveGroupLengthsAndPadding(*core_.DataSet);  // as after every encoding
    const auto repeated = dicom::RepeatedTopLevelElements(list);
    for (auto it = repeated.rbegin(); it != repeated.rend(); ++it) {
      const auto begin = list.begin() + static_cast<std::ptrdiff_t>(it->first);
      const auto end = list.begin() + static_cast<std::ptrdiff_t>(it->second);
      setAside.emplace_back(it->first, std::vector<dicom::TDcmElem>(std::make_move_iterator(begin),
                                                                    std::make_move_iterator(end)));
      list.erase(begin, end);
    }
  }
  // The DICOM writer reports a value it cannot write by raising an exception: this layer's
  // border turns it into the failure.
  try {
    result = encodeAs(code, target, withGroupLengths);
  } catch (const std::exception& e) {
    result = platform::failure(e.what());
  }
  // Taking the group lengths out moves the other elements, never their values' storage, which
  // the encoding views; so does putting the later copies back.
  dicom::RemoveGroupLengthsAndPadding(*core_.DataSet);
  for (auto it = setAside.rbegin(); it != setAside.rend(); ++it) {
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(it->first),
                std::make_move_iterator(it->second.begin()),
                std::make_move_iterator(it->second.end()));
  }
  core_.DataSet->SetCurIndex(0);
  return result;
}

namespace {

// Values at least this long are viewed where they are held, not copied into the encoding.
constexpr int32_t kViewedValueBytes = 64 * 1024;

bool isFragment(const dicom::TDcmElem& e) { return e.Tag == dicom::kItemTag && e.VR.empty(); }

bool bigEndian(int code) { return code == dicom::kExplicitVRBigEndian; }

// A value the writer would copy unchanged (source and target syntax share the byte order) and
// that is long enough to be viewed instead: a binary value with a 32-bit length, or a fragment.
bool viewedValue(const dicom::TDcmElem& e, int source, int target) {
  if (bigEndian(source) != bigEndian(target)) return false;
  if (e.VL < kViewedValueBytes || static_cast<size_t>(e.VL) != e.VF.size()) return false;
  if (isFragment(e)) return true;
  if (e.Tag == dicom::kPixelDataTag && e.ElemLevel == 0) return false;
  return e.VR == "OB" || e.VR == "OW" || e.VR == "OF" || e.VR == "OD" || e.VR == "OL" ||
         e.VR == "UN";
}

void writeRecord(std::vector<uint8_t>& bytes, size_t& pos, const dicom::TDcmElem& e, int source,
                 int target) {
  if (target == dicom::kImplicitVRLittleEndian)
    dicom::WriteElemImplicitLE(bytes, pos, e, source, target);
  else if (bigEndian(target))
    dicom::WriteElemExplicitBE(bytes, pos, e, source, target);
  else
    dicom::WriteElemExplicitLE(bytes, pos, e, source, target);
}

// The header of a viewed value: the record written without its value, its 32-bit length field
// (the header's last four bytes) then set to the even length.
void writeViewedHeader(std::vector<uint8_t>& bytes, size_t& pos, const dicom::TDcmElem& e,
                       int code) {
  dicom::TDcmElem header;
  header.Tag = e.Tag;
  header.VR = e.VR;
  header.ElemLevel = e.ElemLevel;
  header.VL = 0;
  writeRecord(bytes, pos, header, code, code);
  const uint32_t length = static_cast<uint32_t>(e.VL) + static_cast<uint32_t>(e.VL % 2);
  if (bigEndian(code) && !isFragment(e))
    PutUInt32BE(bytes.data() + pos - 4, length);
  else
    PutUInt32LE(bytes.data() + pos - 4, length);
}

// Attributes whose VR is US or SS by the pixel representation: an implicit VR data set holds
// them as US, an explicit one must name SS for signed pixels.
bool pixelValueAttribute(uint32_t tag) {
  switch (tag) {
    case 0x00180810u:  // zero velocity pixel value
    case 0x00280104u:
    case 0x00280105u:
    case 0x00280106u:
    case 0x00280107u:
    case 0x00280108u:
    case 0x00280109u:
    case 0x00280110u:
    case 0x00280111u:
    case 0x00280120u:
    case 0x00280121u:
    case 0x00603004u:
    case 0x00603006u:
      return true;
    default:
      return false;
  }
}

bool signedPixels(const dicom::TDcmDataSet& ds) {
  for (const dicom::TDcmElem& e : ds.ElemList) {
    if (e.ElemLevel == 0 && e.Tag == dicom::kPixelRepresentationTag && e.VF.size() >= 2)
      return (e.VF[0] | e.VF[1]) != 0;
  }
  return false;
}

}  // namespace

platform::Result<EncodedDataSet> ControlDataSet::encodeAs(int code, int target,
                                                          bool withGroupLengths) {
  EncodedDataSet out;
  // The lengths go into the data set itself (a copy would hold every value twice); Encode takes
  // them out again.
  if (withGroupLengths) dicom::InsertGroupLengths(*core_.DataSet, target, code);
  const auto& list = core_.DataSet->ElemList;
  const auto pixel = std::find_if(list.begin(), list.end(), isTopLevelPixelData);
  const bool native = pixel != list.end() && dicom::IsNativeTransferSyntax(code);
  const bool toSigned =
      code == dicom::kImplicitVRLittleEndian && target != code && signedPixels(*core_.DataSet);
  std::vector<uint8_t>* run = &out.openRun();
  size_t pos = 0;
  const auto newRun = [&] {
    run->resize(pos);
    out.closeRun();
    run = &out.openRun();
    pos = 0;
  };
  for (auto it = list.begin(); it != list.end(); ++it) {
    const dicom::TDcmElem& e = *it;
    if (viewedValue(e, code, target)) {
      writeViewedHeader(*run, pos, e, target);
      newRun();
      out.view(e.VF);
      if (e.VL % 2 != 0) {
        run->push_back(isFragment(e) ? uint8_t{0} : dicom::ValuePadByte(e.VR));
        ++pos;
      }
      continue;
    }
    if (toSigned && e.VR == "US" && pixelValueAttribute(e.Tag)) {
      dicom::TDcmElem named = e;
      named.VR = "SS";
      writeRecord(*run, pos, named, code, target);
    } else {
      writeRecord(*run, pos, e, code, target);
    }
    if (isFragment(e) && e.VL > 0) {
      // Pixel data fragments carry their value bytes, an odd one a pad byte.
      const size_t n = static_cast<size_t>(dicom::WrittenValueLength(e));
      if (run->size() < pos + n) run->resize(pos + n);
      const size_t have = std::min(e.VF.size(), static_cast<size_t>(e.VL));
      std::copy_n(e.VF.begin(), have, run->begin() + static_cast<std::ptrdiff_t>(pos));
      std::fill(run->begin() + static_cast<std::ptrdiff_t>(pos + have),
                run->begin() + static_cast<std::ptrdiff_t>(pos + n), uint8_t{0});
      pos += n;
    }
    if (native && it == pixel && pixel->VL > 0) {
      // The value stays where it was parsed, with its element's own length.
      const size_t n = static_cast<size_t>(pixel->VL);
      if (pixelDataPos_ < 0 || static_cast<size_t>(pixelDataPos_) > fileBytes_.size() ||
          n > fileBytes_.size() - static_cast<size_t>(pixelDataPos_))
        return platform::failure("native pixel data not located");
      const std::span<const uint8_t> value =
          std::span<const uint8_t>(fileBytes_).subspan(static_cast<size_t>(pixelDataPos_), n);
      newRun();
      if (bigEndian(code) != bigEndian(target) && pixel->VR == "OW") {
        // Words change their byte order; the copy is the encoding's own.
        run->assign(value.begin(), value.end());
        for (size_t i = 0; i + 1 < n; i += 2) std::swap((*run)[i], (*run)[i + 1]);
        pos = n;
      } else {
        out.view(value);
      }
      if (n % 2 != 0) {
        run->push_back(0);
        ++pos;
      }
    }
  }
  run->resize(pos);
  out.closeRun();
  return out;
}

std::vector<uint8_t> ControlDataSet::BuildSaveMeta(const SaveMetaSource& meta) const {
  std::vector<uint8_t> elems;
  const uint8_t version[] = {0x00, 0x01};
  appendMetaElem(elems, 0x00020001u, "OB", version);
  // The data set's own UIDs; a received one's command UIDs when it names none.
  std::string sopClass = sopClassUid_.empty() && meta.received ? meta.sopClassUid : sopClassUid_;
  std::string sopInstance =
      sopInstanceUid_.empty() && meta.received ? meta.sopInstanceUid : sopInstanceUid_;
  appendMetaElem(elems, 0x00020002u, "UI", padded(sopClass, '\0'));
  appendMetaElem(elems, 0x00020003u, "UI", padded(sopInstance, '\0'));
  appendMetaElem(elems, 0x00020010u, "UI",
                 padded(dicom::UIDOfTransferSyntaxCode(core_.TransferSyntax), '\0'));
  const std::string impleClass = meta.received && !meta.impleClassUid.empty()
                                     ? meta.impleClassUid
                                     : std::string(dicom::kImplementationClassUID);
  appendMetaElem(elems, 0x00020012u, "UI", padded(impleClass, '\0'));
  if (meta.received && !meta.impleVersionName.empty())
    appendMetaElem(elems, 0x00020013u, "SH", padded(meta.impleVersionName, ' '));
  if (meta.received && !dicom::TrimBlanks(meta.calledAETitle).empty())
    appendMetaElem(elems, 0x00020016u, "AE", padded(dicom::TrimBlanks(meta.calledAETitle), ' '));

  // The preamble of zeros and "DICM".
  std::vector<uint8_t> out(dicom::TFileMeta::kPreambleSize + 4, 0);
  const char magic[] = "DICM";
  std::copy_n(magic, 4, out.end() - 4);
  const uint32_t length = static_cast<uint32_t>(elems.size());
  const uint8_t lengthBytes[] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                                 static_cast<uint8_t>(length >> 16),
                                 static_cast<uint8_t>(length >> 24)};
  appendMetaElem(out, dicom::kMetaGroupLengthTag, "UL", lengthBytes);
  out.insert(out.end(), elems.begin(), elems.end());
  return out;
}

int ControlDataSet::SaveAsDicomToFile(const std::filesystem::path& path, bool withGroupLengths,
                                      const SaveMetaSource& meta) {
  platform::Result<EncodedDataSet> encoded = Encode(withGroupLengths);
  if (!encoded.succeeded()) {
    notify("Error in SaveAsDicomToFile");
    return -1;
  }
  const std::vector<uint8_t> metaBytes = BuildSaveMeta(meta);
  platform::AtomicFileWriter writer;
  if (!writer.open(path) || !writer.write(metaBytes) || !writer.write(encoded->parts()) ||
      !writer.commit()) {
    notify("Error in SaveAsDicomToFile");
    return -1;
  }
  return 0;
}

bool ControlDataSet::GetNowData(std::vector<uint8_t>& VF, std::u16string& TranSyn,
                                int32_t& ReadLong) {
  const dicom::TDcmElem* e = core_.DataSet ? core_.DataSet->CurElem() : nullptr;
  // Elements without a value (the native pixel data, sequences, items) give -1.
  if (!e || e->VL < 0 || static_cast<size_t>(e->VL) != e->VF.size()) {
    ReadLong = -1;
    return false;
  }
  const size_t n = static_cast<size_t>(e->VL);
  if (VF.empty() || VF.size() - 1 < n) return false;  // the upper bound is below the length
  std::copy(e->VF.begin(), e->VF.end(), VF.begin());
  TranSyn = dicom::ansiToWide(core_.TransferSyntaxUID);
  ReadLong = e->VL;
  return true;
}

}  // namespace velmora::network
