// Whole processes on a large file, ours beside DCMTK's, in the same run: a 200-frame 512 x 512
// 16-bit image (about 100 MB), generated once.
//   Walk/*         dcm-walk FILE                   vs  dcmdump -q FILE
//   ExplicitLE/*   sorvane-convert FILE OUT 2       vs  dcmconv +te FILE OUT (and with a sync of
//                                                       OUT, since our writer flushes to disk)
//   Network/*      tessaro-convert FILE OUT         (the network control's load and save, in the
//                                                   file's own syntax: explicit little endian)
//   Rle/*          sorvane-convert FILE OUT 522     vs  dcmcrle FILE OUT
// Counters: peak_rss_mb (the process's largest resident size), peak_rss_per_file (that over
// the input file's size), cpu_ms and minflt (its CPU time and minor page faults per run). Goals:
// ours no slower than DCMTK's, and no conversion above 1.5x.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dicom/core/default_file_meta.h"
#include "dicom/writer/dcm_writer.h"
#include "quiet_process.h"
#include "temp_files.h"

extern char** environ;

namespace {

using namespace velmora::dicom;
namespace fs = std::filesystem;

constexpr int kFrames = 200;
constexpr uint16_t kSide = 512;

const fs::path& workDir() {
  static const velmora::platform::test::TempDir folder(fs::temp_directory_path(),
                                                       "velmora-large-bench-");
  return folder.path();
}

void add(TDcmDataSet& ds, uint32_t tag, const char* vr, std::string value) {
  if (value.size() % 2) value.push_back(' ');
  ds.ElemList.push_back(
      TDcmElem{tag, vr, int32_t(value.size()), ByteVector(value.begin(), value.end()), 0, 0});
}

void addUS(TDcmDataSet& ds, uint32_t tag, uint16_t v) {
  ds.ElemList.push_back(TDcmElem{tag, "US", 2, ByteVector{uint8_t(v), uint8_t(v >> 8)}, 0, 0});
}

// The input file: CT-like frames (smooth with a little noise, so RLE has work of both kinds).
const fs::path& inputFile() {
  static const fs::path path = [] {
    TDcmDataSet ds;
    add(ds, 0x00080016, "UI", "1.2.840.10008.5.1.4.1.1.2");
    add(ds, 0x00080018, "UI", "1.2.826.0.1.3680043.2.1143.77");
    add(ds, 0x00080060, "CS", "CT");
    add(ds, 0x00100010, "PN", "Doe^Jane");
    addUS(ds, 0x00280002, 1);
    add(ds, 0x00280004, "CS", "MONOCHROME2");
    add(ds, 0x00280008, "IS", std::to_string(kFrames));
    addUS(ds, 0x00280010, kSide);
    addUS(ds, 0x00280011, kSide);
    addUS(ds, 0x00280100, 16);
    addUS(ds, 0x00280101, 12);
    addUS(ds, 0x00280102, 11);
    addUS(ds, 0x00280103, 0);
    ds.ElemList.push_back(TDcmElem{0x7FE00010, "OW", 0, {}, 0, 0});
    FrameBuffers frames(kFrames);
    uint32_t noise = 12345;
    for (int f = 0; f < kFrames; ++f) {
      auto& frame = frames[static_cast<size_t>(f)];
      frame.resize(size_t{kSide} * kSide * 2);
      for (size_t y = 0; y < kSide; ++y) {
        for (size_t x = 0; x < kSide; ++x) {
          noise = noise * 1664525u + 1013904223u;
          const int dx = int(x) - 256, dy = int(y) - 256;
          int v = (dx * dx + dy * dy < 200 * 200)
                      ? 1000 + (int(x + y + size_t(f)) % 64) + int(noise >> 29)
                      : 0;
          const size_t i = 2 * (y * kSide + x);
          frame[i] = uint8_t(v);
          frame[i + 1] = uint8_t(v >> 8);
        }
      }
    }
    const TFileMeta meta = MakeDefaultFileMeta();
    SaveSource s;
    s.DataSet = &ds;
    s.FileMeta = &meta;
    s.TransferSyntax = 2;
    s.Rows = s.Columns = kSide;
    s.BitsAllocated = 16;
    s.BitsStored = 12;
    s.NumberOfFrames = kFrames;
    s.Photometric = "MONOCHROME2";
    s.FrameList = &frames;
    const fs::path p = workDir() / "input.dcm";
    std::string why;
    if (!SaveAsDicom(p, s, SaveAsDicomArgs{}, &why))
      std::fprintf(stderr, "cannot write the input: %s\n", why.c_str());
    return p;
  }();
  return path;
}

struct Outcome {
  double seconds = 0;
  double cpuSeconds = 0;  // user and system, the child's waited-for children included
  long peakKb = 0;
  long minorFaults = 0;
  int status = -1;
};

// Runs argv with stdout and stderr to /dev/null; wall time and the child's peak resident size.
Outcome runProcess(const std::vector<std::string>& args) {
  Outcome o;
  const auto start = std::chrono::steady_clock::now();
  rusage usage{};
  o.status = velmora::bench::runQuietly(args, usage);
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  o.peakKb = usage.ru_maxrss;
  o.minorFaults = usage.ru_minflt;
  o.cpuSeconds = velmora::bench::cpuSeconds(usage);
  return o;
}

void runPair(benchmark::State& state, const std::vector<std::string>& args) {
  const double fileMb = double(fs::file_size(inputFile())) / (1 << 20);
  long peakKb = 0;
  double cpu = 0, faults = 0;
  for (auto _ : state) {
    const Outcome o = runProcess(args);
    if (o.status != 0) {
      state.SkipWithError((args[0] + " failed").c_str());
      return;
    }
    state.SetIterationTime(o.seconds);
    peakKb = std::max(peakKb, o.peakKb);
    cpu += o.cpuSeconds;
    faults += double(o.minorFaults);
  }
  state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
  state.counters["minflt"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
  state.counters["peak_rss_mb"] = double(peakKb) / 1024;
  state.counters["peak_rss_per_file"] = double(peakKb) / 1024 / fileMb;
}

std::string in() { return inputFile().string(); }
std::string out(const char* name) { return (workDir() / name).string(); }

void Walk_Ours(benchmark::State& s) { runPair(s, {DCM_WALK, in()}); }
void Walk_Dcmdump(benchmark::State& s) { runPair(s, {"dcmdump", "-q", in()}); }
void ExplicitLE_Ours(benchmark::State& s) {
  runPair(s, {SORVANE_CONVERT, in(), out("ours_te.dcm"), "2"});
}
void ExplicitLE_Dcmconv(benchmark::State& s) {
  runPair(s, {"dcmconv", "+te", in(), out("dcmtk_te.dcm")});
}
void ExplicitLE_DcmconvWithSync(benchmark::State& s) {
  runPair(s,
          {"sh", "-c", "dcmconv +te \"$0\" \"$1\" && sync \"$1\"", in(), out("dcmtk_te_sync.dcm")});
}
void Network_Ours(benchmark::State& s) { runPair(s, {TESSARO_CONVERT, in(), out("ours_net.dcm")}); }
void Rle_Ours(benchmark::State& s) {
  runPair(s, {SORVANE_CONVERT, in(), out("ours_rle.dcm"), "522"});
}
void Rle_Dcmcrle(benchmark::State& s) { runPair(s, {"dcmcrle", in(), out("dcmtk_rle.dcm")}); }

}  // namespace

BENCHMARK(Walk_Ours)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Walk_Dcmdump)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ExplicitLE_Ours)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ExplicitLE_Dcmconv)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ExplicitLE_DcmconvWithSync)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(Network_Ours)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Rle_Ours)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Rle_Dcmcrle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
