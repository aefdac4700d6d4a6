// Saving a 512 x 512 16-bit CT as explicit VR little endian: our writer (atomic, through a
// temporary file) beside DCMTK's DcmFileFormat::saveFile of the same data set.

#include <benchmark/benchmark.h>
#include <dcmtk/dcmdata/dctk.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "dicom/core/default_file_meta.h"
#include "dicom/writer/dcm_writer.h"

namespace {

using namespace velmora::dicom;

// Everything one save needs; source refers to the data set, the file meta and the frames by
// pointer, so those members are what the writer reads.
struct CtImage {
  TDcmDataSet dataSet;
  TFileMeta meta = MakeDefaultFileMeta();
  FrameBuffers frames;
  SaveSource source;
};

// Pads an odd-length value with one trailing space, since DICOM values have even length, and
// records the padded size: "F" becomes "F " of length 2, "120" becomes "120 " of length 4.
void add(TDcmDataSet& ds, uint32_t tag, const char* vr, std::string value) {
  if (value.size() % 2) value.push_back(' ');
  ds.ElemList.push_back(
      TDcmElem{tag, vr, int32_t(value.size()), ByteVector(value.begin(), value.end()), 0, 0});
}

// Stores the value low byte first: 512 becomes the bytes 0x00, 0x02.
void addUS(TDcmDataSet& ds, uint32_t tag, uint16_t v) {
  ds.ElemList.push_back(TDcmElem{tag, "US", 2, ByteVector{uint8_t(v), uint8_t(v >> 8)}, 0, 0});
}

// Builds the image once, on the first call, as a function-local static, so neither benchmark pays
// for building it inside its timed loop.
const CtImage& ct() {
  static CtImage image = [] {
    CtImage c;
    TDcmDataSet& ds = c.dataSet;
    add(ds, 0x00080005, "CS", "ISO_IR 100");
    add(ds, 0x00080008, "CS", "ORIGINAL\\PRIMARY\\AXIAL");
    add(ds, 0x00080016, "UI", "1.2.840.10008.5.1.4.1.1.2");
    add(ds, 0x00080018, "UI", "1.2.826.0.1.3680043.2.1143.1590429688519720198888333603882344634");
    add(ds, 0x00080020, "DA", "20261213");
    add(ds, 0x00080030, "TM", "101010");
    add(ds, 0x00080060, "CS", "CT");
    add(ds, 0x00080070, "LO", "Maker");
    add(ds, 0x00100010, "PN", "Doe^Jane");
    add(ds, 0x00100020, "LO", "ID-0001");
    add(ds, 0x00100030, "DA", "19700101");
    add(ds, 0x00100040, "CS", "F");
    add(ds, 0x00180050, "DS", "1.25");
    add(ds, 0x00180060, "DS", "120");
    add(ds, 0x0020000D, "UI", "1.2.826.0.1.3680043.2.1143.4");
    add(ds, 0x0020000E, "UI", "1.2.826.0.1.3680043.2.1143.5");
    add(ds, 0x00200013, "IS", "1");
    add(ds, 0x00200032, "DS", "-250\\-250\\-120");
    add(ds, 0x00200037, "DS", "1\\0\\0\\0\\1\\0");
    addUS(ds, 0x00280002, 1);
    add(ds, 0x00280004, "CS", "MONOCHROME2");
    addUS(ds, 0x00280010, 512);
    addUS(ds, 0x00280011, 512);
    add(ds, 0x00280030, "DS", "0.48828125\\0.48828125");
    addUS(ds, 0x00280100, 16);
    addUS(ds, 0x00280101, 12);
    addUS(ds, 0x00280102, 11);
    addUS(ds, 0x00280103, 0);
    add(ds, 0x00281050, "DS", "40");
    add(ds, 0x00281051, "DS", "400");
    add(ds, 0x00281052, "DS", "-1024");
    add(ds, 0x00281053, "DS", "1");
    // The pixel element declares 512 * 512 * 2 = 524288 bytes but carries no value; the bytes
    // themselves go to frames below and reach the writer through FrameList.
    ds.ElemList.push_back(TDcmElem{0x7FE00010, "OW", 512 * 512 * 2, {}, 0, 0});
    ByteVector frame(512 * 512 * 2);
    for (size_t i = 0; i < frame.size(); i += 2) {
      // Each sample is i * 7919 mod 4096, so it fits the 12 stored bits; at i = 2 it is 15838 mod
      // 4096 = 3550, written low byte first.
      const uint16_t v = uint16_t((i * 7919) % 4096);
      frame[i] = uint8_t(v);
      frame[i + 1] = uint8_t(v >> 8);
    }
    c.frames.push_back(ToFrameBytes(frame));
    SaveSource& s = c.source;
    s.DataSet = &c.dataSet;
    s.FileMeta = &c.meta;
    // The same index goes to TranSynIndex in both benchmarks.
    s.TransferSyntax = 2;
    s.Rows = s.Columns = 512;
    s.BitsAllocated = 16;
    s.BitsStored = 12;
    s.FrameList = &c.frames;
    return c;
  }();
  return image;
}

// The process id keeps concurrent runs from sharing files; with pid 4242 and "_ours.dcm" the name
// is velmora_save_bench_4242_ours.dcm in the temporary folder.
std::string benchPath(const char* name) {
  return (std::filesystem::temp_directory_path() /
          (std::string("velmora_save_bench_") + std::to_string(::getpid()) + name))
      .string();
}

void BM_SaveAsDicom(benchmark::State& state) {
  const std::string path = benchPath("_ours.dcm");
  SaveAsDicomArgs args;
  args.TranSynIndex = 2;
  for (auto _ : state) {
    if (!SaveAsDicom(path, ct().source, args)) state.SkipWithError("save failed");
  }
  // Counts only the pixel bytes, 524288 per save, not the header or meta.
  state.SetBytesProcessed(int64_t(state.iterations()) * 512 * 512 * 2);
  std::filesystem::remove(path);
}
BENCHMARK(BM_SaveAsDicom)->Unit(benchmark::kMicrosecond);

void BM_DcmtkSaveFile(benchmark::State& state) {
  // The same data set, loaded into DCMTK from our own file.
  const std::string source = benchPath("_source.dcm");
  SaveAsDicomArgs args;
  args.TranSynIndex = 2;
  // Writes the data set with our writer and loads it into DCMTK before the timed loop, so both
  // benchmarks save the same elements.
  if (!SaveAsDicom(source, ct().source, args)) {
    state.SkipWithError("save failed");
    return;
  }
  DcmFileFormat file;
  // loadAllDataIntoMemory pulls in values DCMTK may leave on disk, so the source file can be
  // removed next and the timed saves read nothing from it.
  if (file.loadFile(source.c_str()).bad() || file.loadAllDataIntoMemory().bad()) {
    state.SkipWithError("DCMTK cannot load the data set");
    return;
  }
  std::filesystem::remove(source);
  const std::string path = benchPath("_dcmtk.dcm");
  for (auto _ : state) {
    if (file.saveFile(path.c_str(), EXS_LittleEndianExplicit).bad())
      state.SkipWithError("saveFile failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 512 * 512 * 2);
  std::filesystem::remove(path);
}
BENCHMARK(BM_DcmtkSaveFile)->Unit(benchmark::kMicrosecond);

}  // namespace
