/*
 * Runs the checks the fuzz targets apply to each input, and any failed condition aborts the
 * process so the failing input is kept. checkReader parses the bytes and requires a refusal to
 * leave a message and no data set. On success it checks the list's balance, every value length and
 * every native frame size, and that each lookup table it finds reads consistently with its own
 * descriptor. checkWriterRoundTrip lets the first byte choose the save options, parses the rest,
 * saves it to one scratch file reused by every call and parses that file back. Both readers cap
 * frame memory through smallFrames.
 */
#include "fuzz_checks.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "dicom/core/dcm_tags.h"
#include "dicom/core/element_lookup.h"
#include "dicom/core/gray_output.h"
#include "dicom/core/lookup_table.h"
#include "dicom/core/transfer_syntax.h"
#include "dicom/io/dcm_reader.h"
#include "dicom/writer/dcm_writer.h"
#include "dicom/writer/save_data_set.h"
#include "temp_files.h"

namespace velmora::dicom::fuzz {
namespace {

// Aborts instead of using a gtest assertion, so the same check works under libFuzzer and in the
// replay test, stopping at the first failure.
void check(bool condition) {
  if (!condition) std::abort();
}

DcmParseOptions smallFrames() {
  DcmParseOptions options;
  // 16u << 20 is 16 MiB, the frame byte limit applied to every parse here.
  options.maxFrameBytes = 16u << 20;  // keep the fuzzer's memory small
  return options;
}

// Only level-0 elements are counted, so the same tag inside items never counts as a repeat.
std::map<uint32_t, int> topLevelTagCounts(const TDcmDataSet& ds) {
  std::map<uint32_t, int> counts;
  for (const TDcmElem& e : ds.ElemList)
    if (e.ElemLevel == 0) ++counts[e.Tag];
  return counts;
}

// A table read from outside data holds what its descriptor announces, entries of 8 bits or fewer
// within a byte; a table that cannot be read says why.
void checkLookupTable(const TDcmElem* descriptor, const TDcmElem* data, const TDcmElem* segmented,
                      bool bigEndian) {
  // The sign changes how the descriptor's first mapped value reads, so both readings must be
  // consistent.
  for (const bool signedInput : {false, true}) {
    std::string problem;
    const auto table = readLookupTable(descriptor, data, bigEndian, signedInput, &problem);
    // Either a table or a reason must come back, never both and never neither.
    check(table.has_value() == problem.empty());
    const auto fromSegments = readSegmentedTable(descriptor, segmented, bigEndian, signedInput);
    for (const auto& t : {table, fromSegments}) {
      if (!t) continue;
      // The descriptor is read again on its own with the same byte order and sign. Count, first
      // mapped value and bits must match it, and the first mapped value must lie within -32768 to
      // 65535, the range a signed or unsigned 16-bit word can give.
      const auto d = readLutDescriptor(*descriptor, bigEndian, signedInput);
      check(d && t->entries.size() == d->count && t->firstMapped == d->firstMapped &&
            t->bits == d->bits && t->firstMapped >= -32768 && t->firstMapped <= 65535);
      if (t->bits <= 8)
        check(
            std::all_of(t->entries.begin(), t->entries.end(), [](uint16_t e) { return e <= 255; }));
    }
  }
}

// The directory and path are function-local statics, created on the first call and reused for
// every input.
const std::filesystem::path& scratchFile() {
  static const platform::test::TempDir dir(std::filesystem::temp_directory_path(),
                                           "velmora-dicom-fuzz-");
  static const std::filesystem::path file = dir.path() / "saved.dcm";
  return file;
}

}  // namespace

void checkReader(const uint8_t* data, size_t size) {
  const ByteSpan bytes(data, size);
  GuessTransferSyntax(bytes);
  DcmCoreState state;
  std::string message;
  // A non-zero result is a refusal.
  if (ParseDicomFile(bytes, state, smallFrames(), &message) != 0) {
    check(!message.empty() && !state.DataSet);
    return;
  }
  const auto& list = state.DataSet->ElemList;
  check(!list.empty() && IsBalancedElemList(list));
  for (const TDcmElem& e : list) {
    // An element whose element number is 0x0000 must carry an empty VR.
    check(ElementOfTag(e.Tag) != 0x0000 || e.VR.empty());
    // A negative VL (undefined length) or an empty value is exempt; any other value must hold
    // exactly VL bytes.
    check(e.VL < 0 || e.VF.empty() || e.VF.size() == static_cast<size_t>(e.VL));
  }
  // The product is rows × columns × samples × bits allocated. Negative samples become 0 and bits
  // are clamped to 0..64, so a negative field cannot wrap into a huge unsigned factor. Each frame
  // must be those bits rounded up to bytes: 3 × 3 × 1 × 12 = 108 bits gives (108 + 7) / 8 = 14
  // bytes.
  const uint64_t frameBits = uint64_t{state.Rows} * state.Columns *
                             static_cast<uint64_t>(std::max(state.SamplesPerPixel, 0)) *
                             static_cast<uint64_t>(std::clamp(state.BitsAllocated, 0, 64));
  for (const auto& frame : state.FrameList) check(frame.size() == (frameBits + 7) / 8);
  // A Modality LUT read from the data set maps every value to one of its entries, within its bits.
  for (const int representation : {0, 1}) {
    std::string problem;
    const auto lut = ReadModalityLut(*state.DataSet, false, representation, &problem);
    if (!lut) continue;
    check(!lut->entries.empty() && problem.empty() && lut->bits >= 8 && lut->bits <= 16);
    // The probe values lie below, at and above the 16-bit signed and unsigned ranges, and every
    // output must still fit in the table's bits.
    for (const int32_t v : {-70000, -32768, -1, 0, 1, 4095, 65535, 70000}) {
      const int32_t out = lut->map(v);
      check(out >= 0 && out < (1 << lut->bits));
    }
  }
  const bool bigEndian = state.TransferSyntax == kExplicitVRBigEndian;
  // For c = 0, 1 and 2, the descriptor, data and segmented-data tags each step by one, and the
  // first top-level copy of each is used.
  for (uint32_t c = 0; c < 3; ++c)
    checkLookupTable(FirstTopLevel(*state.DataSet, 0x00281101u + c),
                     FirstTopLevel(*state.DataSet, 0x00281201u + c),
                     FirstTopLevel(*state.DataSet, 0x00281221u + c), bigEndian);
  // Descriptor and data are looked up only inside the first item of that sequence. No segmented
  // element is checked there, so nullptr is passed.
  if (const auto voi = firstItemOf(*state.DataSet, 0x00283010u))
    checkLookupTable(findInItem(*state.DataSet, *voi, 0x00283002u),
                     findInItem(*state.DataSet, *voi, 0x00283006u), nullptr, bigEndian);
}

void checkWriterRoundTrip(const uint8_t* data, size_t size) {
  // An empty input has no option byte to read.
  if (size == 0) return;
  static constexpr int kTargets[] = {1, 2, 3, 4, 5, 522};
  SaveAsDicomArgs args;
  // data[0] % 6 picks one of the six target indices. Bit 3 asks for group lengths, a set bit 4
  // leaves out the file meta, and bit 5 writes only the current frame.
  args.TranSynIndex = kTargets[data[0] % 6];
  args.IncludeGroupLengths = (data[0] & 0x08) != 0;
  args.IncludeFileMeta = (data[0] & 0x10) == 0;
  args.IsCurrentFrame = (data[0] & 0x20) != 0;

  DcmCoreState source;
  // Only the bytes after the option byte are parsed. Inputs that do not parse are skipped, not
  // counted as failures.
  if (ParseDicomFile(ByteSpan(data + 1, size - 1), source, smallFrames()) != 0) return;
  // Frames are made little endian before saving, so they can be compared after reading back
  // whatever the target's byte order.
  FramesToLittleEndian(source);
  std::string why;
  const std::filesystem::path& file = scratchFile();
  // A refused save must explain itself.
  if (!SaveAsDicom(file, MakeSaveSource(source), args, &why)) {
    check(!why.empty());
    return;
  }
  // Without meta only the native syntaxes name themselves: the others are not read back.
  const int target = SaveTargetCode(args.TranSynIndex, source.BitsAllocated);
  if (!args.IncludeFileMeta && !IsNativeTransferSyntax(target)) return;
  const std::string written = platform::test::readBytes(file);
  DcmCoreState back;
  // A file that was saved must parse again.
  check(ParseDicomFile(ByteSpan(reinterpret_cast<const uint8_t*>(written.data()), written.size()),
                       back, smallFrames(), &why) == 0);
  check(back.TransferSyntax == target);  // without meta too: the data set tells its syntax
  // Saving must never write a top-level tag twice.
  for (const auto& [tag, count] : topLevelTagCounts(*back.DataSet)) check(count == 1);
  // Frames are compared only for native syntaxes and only when every frame was written.
  if (IsNativeTransferSyntax(target) && !args.IsCurrentFrame && back.TransferSyntax == target) {
    FramesToLittleEndian(back);
    check(back.FrameList == source.FrameList);
  }
}

}  // namespace velmora::dicom::fuzz
