// Parse throughput of the Part 10 reader beside DCMTK's DcmFileFormat on the same bytes, and the
// peak memory of loading a large multi-frame file.
//
//   bench_dcm_parse [--benchmark_filter=...]
//
// Throughput counters are bytes of file per second. The memory benchmark reports the peak
// resident set added by one load (peak_MB) against the file size (file_MB).

#include <benchmark/benchmark.h>
#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcistrmb.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/oflog/oflog.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>

#include "dcm_bytes.h"
#include "dicom/io/dcm_reader.h"

namespace {

using namespace velmora::dicom;
using namespace velmora::dicom::testing;
namespace fs = std::filesystem;

// Explicit VR little endian is the encoding that goes with transfer syntax UID
// 1.2.840.10008.1.2.1, and the two are always used together here.
constexpr auto kLE = Enc::ExplicitLE;

// A CT image header of the usual size, then 512 x 512 16-bit pixels.
Bytes ctHeader(Enc enc) {
  // Builds one element in the encoding the caller chose, with a string value passed through
  // text().
  const auto s = [&](uint32_t tag, const char* vr, const char* value) {
    return elem(enc, tag, vr, text(value));
  };
  // Mostly short string elements, plus one sequence of undefined length holding two items of
  // undefined length, so the parser also has to handle delimiter items.
  Bytes h = cat({
      s(0x00080005, "CS", "ISO_IR 100"),
      s(0x00080008, "CS", "ORIGINAL\\PRIMARY\\AXIAL"),
      s(0x00080012, "DA", "20261213"),
      s(0x00080013, "TM", "101500"),
      s(0x00080016, "UI", "1.2.840.10008.5.1.4.1.1.2"),
      s(0x00080018, "UI", "1.2.826.0.1.3680043.2.1125.1.34567890123456789"),
      s(0x00080020, "DA", "20261213"),
      s(0x00080021, "DA", "20261213"),
      s(0x00080022, "DA", "20261213"),
      s(0x00080023, "DA", "20261213"),
      s(0x00080030, "TM", "101010"),
      s(0x00080031, "TM", "101112"),
      s(0x00080032, "TM", "101213"),
      s(0x00080033, "TM", "101314"),
      s(0x00080050, "SH", "A12345"),
      s(0x00080060, "CS", "CT"),
      s(0x00080070, "LO", "Maker"),
      s(0x00080080, "LO", "General Hospital"),
      s(0x00080090, "PN", "Ref^Doc"),
      s(0x00081010, "SH", "CT01"),
      s(0x00081030, "LO", "CHEST"),
      s(0x0008103E, "LO", "AXIAL 1.25"),
      s(0x00081090, "LO", "Scanner 64"),
      undefinedSeq(
          enc, 0x00081140,
          cat({undefinedItem(enc, cat({s(0x00081150, "UI", "1.2.840.10008.5.1.4.1.1.2"),
                                       s(0x00081155, "UI", "1.2.826.0.1.3680043.2.1125.1.1")})),
               undefinedItem(enc, cat({s(0x00081150, "UI", "1.2.840.10008.5.1.4.1.1.2"),
                                       s(0x00081155, "UI", "1.2.826.0.1.3680043.2.1125.1.2")}))})),
      s(0x00100010, "PN", "Doe^John"),
      s(0x00100020, "LO", "P0001"),
      s(0x00100030, "DA", "19700101"),
      s(0x00100040, "CS", "M"),
      s(0x00101010, "AS", "056Y"),
      s(0x00180015, "CS", "CHEST"),
      s(0x00180050, "DS", "1.25"),
      s(0x00180060, "DS", "120"),
      s(0x00180088, "DS", "1.25"),
      s(0x00181020, "LO", "V1.0"),
      s(0x00181100, "DS", "360"),
      s(0x00181120, "DS", "0"),
      s(0x00181130, "DS", "150"),
      s(0x00181140, "CS", "CW"),
      s(0x00181150, "IS", "1000"),
      s(0x00181151, "IS", "200"),
      s(0x00181152, "IS", "100"),
      s(0x00181160, "SH", "BODY"),
      s(0x00181170, "IS", "24000"),
      s(0x00181190, "DS", "1.2"),
      s(0x00181210, "SH", "STANDARD"),
      s(0x00185100, "CS", "HFS"),
      s(0x0020000D, "UI", "1.2.826.0.1.3680043.2.1125.2.1"),
      s(0x0020000E, "UI", "1.2.826.0.1.3680043.2.1125.3.1"),
      s(0x00200010, "SH", "S1"),
      s(0x00200011, "IS", "2"),
      s(0x00200012, "IS", "1"),
      s(0x00200013, "IS", "42"),
      s(0x00200032, "DS", "-250\\-250\\-120.5"),
      s(0x00200037, "DS", "1\\0\\0\\0\\1\\0"),
      s(0x00200052, "UI", "1.2.826.0.1.3680043.2.1125.4.1"),
      s(0x00201040, "LO", ""),
      s(0x00201041, "DS", "-120.5"),
      s(0x00280004, "CS", "MONOCHROME2"),
  });
  // US and DS elements are appended after the string elements: 1 sample, 512 rows, 512 columns, 16
  // bits allocated, 12 stored, high bit 11, unsigned pixels, then window and rescale values.
  h = cat({h, us(enc, 0x00280002, 1), us(enc, 0x00280010, 512), us(enc, 0x00280011, 512),
           elem(enc, 0x00280030, "DS", text("0.7\\0.7")), us(enc, 0x00280100, 16),
           us(enc, 0x00280101, 12), us(enc, 0x00280102, 11), us(enc, 0x00280103, 0),
           elem(enc, 0x00281050, "DS", text("40")), elem(enc, 0x00281051, "DS", text("400")),
           elem(enc, 0x00281052, "DS", text("-1024")), elem(enc, 0x00281053, "DS", text("1"))});
  return h;
}

Bytes ctFile() {
  // 512 * 512 * 2 = 524,288 bytes. iota on uint8_t wraps every 256 bytes, giving 0, 1, …, 255, 0,
  // 1, and so on.
  Bytes pixels(512 * 512 * 2);
  std::iota(pixels.begin(), pixels.end(), uint8_t{0});
  return part10("1.2.840.10008.1.2.1", cat({ctHeader(kLE), elem(kLE, 0x7FE00010, "OW", pixels)}));
}

// Thousands of elements in nested sequences, in the given encoding.
Bytes nestedFile(Enc enc, const char* uid) {
  // Builds 200 outer items of undefined length. Each holds two elements around a defined-length
  // sequence of three defined-length items, and each of those items has four elements. That is 200
  // * (2 + 3 * 4) = 2,800 leaf elements, mixing defined and undefined lengths at two levels.
  Bytes outerItems;
  for (int i = 0; i < 200; ++i) {
    Bytes innerItems;
    for (int j = 0; j < 3; ++j) {
      innerItems =
          cat({innerItems,
               definedItem(
                   enc, cat({elem(enc, 0x30060042, "CS", text("CLOSED_PLANAR")),
                             elem(enc, 0x30060046, "IS", text("4")),
                             elem(enc, 0x30060048, "IS", text(std::to_string(j))),
                             elem(enc, 0x30060050, "DS", text("1.5\\2.5\\3.5\\4.5\\5.5\\6.5"))}))});
    }
    outerItems =
        cat({outerItems,
             undefinedItem(enc, cat({elem(enc, 0x3006002A, "IS", text("255\\0\\0")),
                                     definedSeq(enc, 0x30060040, innerItems),
                                     elem(enc, 0x30060084, "IS", text(std::to_string(i)))}))});
  }
  // The outer sequence has undefined length and is the last element of the data set.
  return part10(uid, cat({elem(enc, 0x00080016, "UI", text("1.2.840.10008.5.1.4.1.1.481.3")),
                          elem(enc, 0x00080060, "CS", text("RTSTRUCT")),
                          elem(enc, 0x00100010, "PN", text("Doe^John")),
                          undefinedSeq(enc, 0x30060039, outerItems)}));
}

// The process id in the name keeps concurrent runs from colliding. The temporary ofstream is
// flushed and closed at the end of the full expression, before the path is returned.
fs::path writeTemp(const std::string& name, const Bytes& bytes) {
  const fs::path path =
      fs::temp_directory_path() / ("velmora-bench-" + std::to_string(getpid()) + "-" + name);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}

// bytes must be declared before path: members are initialized in declaration order, and path's
// initializer reads bytes. The file is removed when the Sample is destroyed.
struct Sample {
  Bytes bytes;
  fs::path path;
  explicit Sample(const std::string& name, Bytes b)
      : bytes(std::move(b)), path(writeTemp(name, bytes)) {}
  ~Sample() { fs::remove(path); }
};

// A function-local static is built once, on the first call. Because the BENCHMARK_CAPTURE lines
// call ct() during static initialization, the file is written before main and removed at exit.
const Sample& ct() {
  static const Sample s("ct.dcm", ctFile());
  return s;
}
const Sample& nestedExplicit() {
  static const Sample s("nested.dcm", nestedFile(kLE, "1.2.840.10008.1.2.1"));
  return s;
}
const Sample& nestedImplicit() {
  static const Sample s("nested-implicit.dcm", nestedFile(Enc::ImplicitLE, "1.2.840.10008.1.2"));
  return s;
}

// fromFile chooses between loading from the path and parsing the bytes already in memory. Any
// nonzero result counts as a failure. Throughput counts the whole file size in both modes.
void ours(benchmark::State& st, const Sample& sample, bool fromFile) {
  for (auto _ : st) {
    DcmCoreState state;
    const int result =
        fromFile ? LoadDicomFile(sample.path, state) : ParseDicomFile(sample.bytes, state);
    if (result != 0) st.SkipWithError("parse failed");
    // Touching the parsed element list keeps the parse from being optimized away.
    benchmark::DoNotOptimize(state.DataSet->ElemList.data());
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * sample.bytes.size()));
}

// DCMTK's loadFile, with its default of leaving values over 4 KB on disk, or reading them all.
void dcmtkLoadFile(benchmark::State& st, const Sample& sample, bool readAll) {
  // 0xFFFFFFFF is the largest Uint32, so no value is long enough to be left unread.
  const Uint32 maxReadLength = readAll ? 0xFFFFFFFFu : DCM_MaxReadLength;
  for (auto _ : st) {
    DcmFileFormat file;
    if (file.loadFile(sample.path.c_str(), EXS_Unknown, EGL_noChange, maxReadLength).bad()) {
      st.SkipWithError("dcmtk failed");
    }
    benchmark::DoNotOptimize(file.getDataset());
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * sample.bytes.size()));
}

// DCMTK parsing the same bytes from memory.
void dcmtkBuffer(benchmark::State& st, const Sample& sample) {
  for (auto _ : st) {
    // setEos marks the end of the buffer as the end of the stream, so read takes the buffer as the
    // whole file. transferInit and transferEnd bracket the read.
    DcmInputBufferStream in;
    in.setBuffer(sample.bytes.data(), static_cast<offile_off_t>(sample.bytes.size()));
    in.setEos();
    DcmFileFormat file;
    file.transferInit();
    if (file.read(in, EXS_Unknown).bad()) st.SkipWithError("dcmtk failed");
    file.transferEnd();
    benchmark::DoNotOptimize(file.getDataset());
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * sample.bytes.size()));
}

// DCMTK logs nothing below errors, so that its warnings cost no time.
const bool kQuietDcmtk = [] {
  // Runs during static initialization, before any benchmark starts.
  OFLog::configure(OFLogger::ERROR_LOG_LEVEL);
  return true;
}();

BENCHMARK_CAPTURE(ours, CT_512x512x16_buffer, ct(), false);
BENCHMARK_CAPTURE(ours, CT_512x512x16_file, ct(), true);
BENCHMARK_CAPTURE(dcmtkBuffer, CT_512x512x16_buffer, ct());
// Only the CT sample runs both ways, lazy and read-all, because its pixel data is the one value
// above the 4 KB limit.
BENCHMARK_CAPTURE(dcmtkLoadFile, CT_512x512x16_file_lazy, ct(), false);
BENCHMARK_CAPTURE(dcmtkLoadFile, CT_512x512x16_file_all, ct(), true);

BENCHMARK_CAPTURE(ours, Nested_explicit_buffer, nestedExplicit(), false);
BENCHMARK_CAPTURE(ours, Nested_explicit_file, nestedExplicit(), true);
BENCHMARK_CAPTURE(dcmtkBuffer, Nested_explicit_buffer, nestedExplicit());
BENCHMARK_CAPTURE(dcmtkLoadFile, Nested_explicit_file, nestedExplicit(), false);

BENCHMARK_CAPTURE(ours, Nested_implicit_buffer, nestedImplicit(), false);
BENCHMARK_CAPTURE(ours, Nested_implicit_file, nestedImplicit(), true);
BENCHMARK_CAPTURE(dcmtkBuffer, Nested_implicit_buffer, nestedImplicit());
BENCHMARK_CAPTURE(dcmtkLoadFile, Nested_implicit_file, nestedImplicit(), false);

// Resident set in kB from /proc/self/status ("VmRSS:" or "VmHWM:").
long statusKB(const char* key) {
  // Returns the number after the first line that starts with key; for "VmRSS:   123456 kB", stol
  // skips the spaces, stops at " kB" and gives 123456. Returns -1 if no line matches.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(key)) return std::stol(line.substr(std::string(key).size()));
  }
  return -1;
}

// Peak memory added by loading a 100-frame 512 x 512 16-bit file (50 MB).
void ours_PeakMemory_MultiFrame(benchmark::State& st) {
  constexpr int kFrames = 100;
  const fs::path path = [&] {
    // 512 * 512 * 2 * 100 = 52,428,800 bytes of pixels, all set to 0x5A.
    Bytes pixels(size_t{512} * 512 * 2 * kFrames, 0x5A);
    return writeTemp(
        "multiframe.dcm",
        part10("1.2.840.10008.1.2.1",
               cat({ctHeader(kLE), elem(kLE, 0x00280008, "IS", text(std::to_string(kFrames))),
                    elem(kLE, 0x7FE00010, "OW", pixels)})));
  }();
  const double fileMB = static_cast<double>(fs::file_size(path)) / 1048576.0;
  double peakMB = 0;
  for (auto _ : st) {
    // On Linux, writing 5 to clear_refs resets VmHWM to the current resident set. That is why
    // before is read after it, so the difference covers only this load.
    std::ofstream("/proc/self/clear_refs") << "5";  // reset the high-water mark
    const long before = statusKB("VmRSS:");
    {
      DcmCoreState state;
      // Besides the return code, the load must produce exactly kFrames frames.
      if (LoadDicomFile(path, state) != 0 || state.FrameList.size() != kFrames)
        st.SkipWithError("load failed");
      // The peak is read while state is still alive, and the largest value over the iterations is
      // kept. For example, before = 20,000 kB and VmHWM = 75,000 kB gives 55,000 / 1024 ≈ 53.7 MB.
      peakMB = std::max(peakMB, static_cast<double>(statusKB("VmHWM:") - before) / 1024.0);
    }
  }
  fs::remove(path);
  st.counters["file_MB"] = fileMB;
  st.counters["peak_MB"] = peakMB;
  // A ratio near 1.0 means one load holds about one file's worth of memory at its peak.
  st.counters["peak_over_file"] = peakMB / fileMB;
}
// Fixed at three iterations because each one writes nothing new but loads a 50 MB file.
BENCHMARK(ours_PeakMemory_MultiFrame)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
