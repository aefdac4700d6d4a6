// The network control's data set from and to memory: a 512 x 512 16-bit CT parsed and encoded by
// the control beside DCMTK's DcmFileFormat reading and writing the same bytes. And 200 such files
// over loopback: tessaro-send -> storescp beside storescu -> storescp, and storescu ->
// tessaro-listen beside storescu -> storescp (each iteration one association of 200 stores).
// tessaro-listen flushes each file to disk and storescp does not; for the same durability
// storescp also runs with flush_each_file preloaded (an fsync of each file it wrote before it is
// closed), both receivers write into TESSARO_BENCH_SYNC_DIR when it is set (a folder on a file
// system mounted with -o sync, where every write reaches the disk: e.g. an ext4 image mounted with
// `mount -o loop,sync`), and both into /dev/shm (tmpfs: a flush costs nothing there) for the
// comparison without flushing.

#include <benchmark/benchmark.h>
#include <dcmtk/dcmdata/dcistrmb.h>
#include <dcmtk/dcmdata/dcostrmb.h>
#include <dcmtk/dcmdata/dctk.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dataset/control_data_set.h"
#include "peer_process.h"
#include "quiet_process.h"
#include "temp_files.h"

namespace {

namespace fs = std::filesystem;
using velmora::bench::cpuSeconds;
using velmora::bench::runQuietly;
using Bytes = std::vector<uint8_t>;

void put16(Bytes& b, uint16_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void put32(Bytes& b, uint32_t v) { put16(b, uint16_t(v)), put16(b, uint16_t(v >> 16)); }

void elem(Bytes& b, uint32_t tag, const char* vr, std::string value) {
  if (value.size() % 2) value.push_back(vr[0] == 'U' && vr[1] == 'I' ? '\0' : ' ');
  put16(b, uint16_t(tag >> 16)), put16(b, uint16_t(tag));
  b.insert(b.end(), {uint8_t(vr[0]), uint8_t(vr[1])});
  put16(b, uint16_t(value.size()));
  b.insert(b.end(), value.begin(), value.end());
}

void us(Bytes& b, uint32_t tag, uint16_t v) {
  put16(b, uint16_t(tag >> 16)), put16(b, uint16_t(tag));
  b.insert(b.end(), {'U', 'S'});
  put16(b, 2), put16(b, v);
}

// A 512 x 512 16-bit CT as an explicit VR little endian Part 10 file.
Bytes ctFile(const std::string& instance = "1.2.826.0.1.3680043.2.1143.7") {
  Bytes meta;
  meta.insert(meta.end(), {0x02, 0x00, 0x01, 0x00, 'O', 'B', 0, 0});
  put32(meta, 2);
  meta.insert(meta.end(), {0x00, 0x01});
  elem(meta, 0x00020002, "UI", "1.2.840.10008.5.1.4.1.1.2");
  elem(meta, 0x00020003, "UI", instance);
  elem(meta, 0x00020010, "UI", "1.2.840.10008.1.2.1");
  elem(meta, 0x00020012, "UI", "2.25.1");
  Bytes f(128, 0);
  f.insert(f.end(), {'D', 'I', 'C', 'M'});
  put16(f, 2), put16(f, 0);
  f.insert(f.end(), {'U', 'L'});
  put16(f, 4), put32(f, uint32_t(meta.size()));
  f.insert(f.end(), meta.begin(), meta.end());
  elem(f, 0x00080016, "UI", "1.2.840.10008.5.1.4.1.1.2");
  elem(f, 0x00080018, "UI", instance);
  elem(f, 0x00080060, "CS", "CT");
  elem(f, 0x00100010, "PN", "Doe^Jane");
  elem(f, 0x00100020, "LO", "ID-0001");
  elem(f, 0x0020000D, "UI", "1.2.826.0.1.3680043.2.1143.4");
  elem(f, 0x0020000E, "UI", "1.2.826.0.1.3680043.2.1143.5");
  us(f, 0x00280002, 1);
  elem(f, 0x00280004, "CS", "MONOCHROME2");
  us(f, 0x00280010, 512), us(f, 0x00280011, 512), us(f, 0x00280100, 16), us(f, 0x00280101, 12);
  us(f, 0x00280102, 11), us(f, 0x00280103, 0);
  f.insert(f.end(), {0xE0, 0x7F, 0x10, 0x00, 'O', 'W', 0, 0});
  put32(f, 512 * 512 * 2);
  for (uint32_t i = 0; i < 512 * 512; ++i) put16(f, uint16_t(i % 4096));
  return f;
}

void OursFromAndToMemory(benchmark::State& state) {
  const Bytes file = ctFile();
  velmora::network::ControlDataSet ds;
  Bytes out;
  out.reserve(file.size() + 4096);
  for (auto _ : state) {
    if (ds.LoadDicomBuffer(file) != 0) state.SkipWithError("load failed");
    velmora::platform::Result<velmora::network::EncodedDataSet> encoded = ds.Encode(false);
    const Bytes meta = ds.BuildSaveMeta({});
    out.assign(meta.begin(), meta.end());
    encoded->copyRange(0, encoded->size(), out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(OursFromAndToMemory)->Unit(benchmark::kMicrosecond);

void DcmtkFromAndToMemory(benchmark::State& state) {
  const Bytes file = ctFile();
  Bytes out(file.size() + 4096);
  for (auto _ : state) {
    DcmInputBufferStream in;
    in.setBuffer(file.data(), file.size());
    in.setEos();
    DcmFileFormat ff;
    ff.transferInit();
    if (ff.read(in).bad()) state.SkipWithError("read failed");
    ff.transferEnd();
    ff.loadAllDataIntoMemory();
    DcmOutputBufferStream os(out.data(), out.size());
    ff.transferInit();
    ff.write(os, EXS_LittleEndianExplicit, EET_ExplicitLength, nullptr);
    ff.transferEnd();
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(DcmtkFromAndToMemory)->Unit(benchmark::kMicrosecond);

// ---- 200 files over loopback ------------------------------------------------------------------

constexpr int kFiles = 200;

const fs::path& benchFolder() {
  static const velmora::platform::test::TempDir folder(fs::temp_directory_path(), "tessaro-bench-");
  static const fs::path dir = [] {
    const fs::path d = folder.path();
    fs::create_directories(d / "in");
    for (int i = 0; i < kFiles; ++i) {
      const Bytes f = ctFile("1.2.826.0.1.3680043.2.1143.7." + std::to_string(i + 1));
      std::ofstream(d / "in" / (std::to_string(i) + ".dcm"), std::ios::binary)
          .write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
    }
    return d;
  }();
  return dir;
}

std::vector<std::string> inputs() {
  std::vector<std::string> files;
  for (int i = 0; i < kFiles; ++i)
    files.push_back((benchFolder() / "in" / (std::to_string(i) + ".dcm")).string());
  return files;
}

// One association of 200 stores from `sender` to a receiver started with `receiver`. Counters:
// the receiver's and the sender's CPU time and minor page faults per run.
// Files go into `folder` (the bench's own folder when empty).
void sendAll(benchmark::State& state, const std::vector<std::string>& receiverArgs, bool ourSender,
             const fs::path& folder = {}) {
  using namespace velmora::network::test;
  ::setenv("TCP_NODELAY", "1", 0);  // DCMTK's tools keep Nagle's algorithm unless told
  const std::vector<std::string> files = inputs();
  double cpu = 0, faults = 0, senderCpu = 0, senderFaults = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const uint16_t port = freePort();
    const fs::path out = (folder.empty() ? benchFolder() : folder) / "tessaro-bench-out";
    fs::remove_all(out);
    fs::create_directories(out);
    ::sync();  // the previous run's files are not flushed inside this one
    std::vector<std::string> args = receiverArgs;
    for (std::string& a : args) {
      if (a == "PORT") a = std::to_string(port);
      if (a == "OUT") a = out.string();
    }
    PeerProcess receiver(args, (benchFolder() / "receiver.log").string());
    if (!waitListening(port)) state.SkipWithError("receiver not listening");
    state.ResumeTiming();
    std::vector<std::string> command =
        ourSender
            ? std::vector<std::string>{TESSARO_SEND, "127.0.0.1", std::to_string(port), "RECEIVER"}
            : std::vector<std::string>{"storescu", "-aec", "RECEIVER", "127.0.0.1",
                                       std::to_string(port)};
    command.insert(command.end(), files.begin(), files.end());
    rusage sent{};
    if (runQuietly(command, sent) != 0) state.SkipWithError("sending failed");
    state.PauseTiming();
    const rusage used = receiver.stop();
    cpu += cpuSeconds(used);
    faults += double(used.ru_minflt);
    senderCpu += cpuSeconds(sent);
    senderFaults += double(sent.ru_minflt);
    state.ResumeTiming();
  }
  state.counters["receiver_cpu_ms"] =
      benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
  state.counters["receiver_minflt"] =
      benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
  state.counters["sender_cpu_ms"] =
      benchmark::Counter(senderCpu * 1000, benchmark::Counter::kAvgIterations);
  state.counters["sender_minflt"] =
      benchmark::Counter(senderFaults, benchmark::Counter::kAvgIterations);
}

const std::vector<std::string> kStorescp = {"storescp", "-od", "OUT", "PORT"};
const std::vector<std::string> kOurProvider = {TESSARO_LISTEN, "PORT", "RECEIVER", "OUT"};
const std::vector<std::string> kFlushingStorescp = {
    "env", "LD_PRELOAD=" FLUSH_EACH_FILE, "storescp", "-od", "OUT", "PORT"};

fs::path syncFolder() {
  const char* dir = std::getenv("TESSARO_BENCH_SYNC_DIR");
  return dir ? fs::path(dir) : fs::path();
}

void OurUserToStorescp(benchmark::State& state) { sendAll(state, kStorescp, true); }
void StorescuToStorescp(benchmark::State& state) { sendAll(state, kStorescp, false); }
void StorescuToOurProvider(benchmark::State& state) { sendAll(state, kOurProvider, false); }
void StorescuToStorescpFlushingEachFile(benchmark::State& state) {
  sendAll(state, kFlushingStorescp, false);
}

// Both receivers on a file system mounted with -o sync: every write reaches the disk.
void SyncedFolder(benchmark::State& state, const std::vector<std::string>& receiver) {
  if (syncFolder().empty()) {
    state.SkipWithError("TESSARO_BENCH_SYNC_DIR not set");
    for (auto _ : state) {
    }
    return;
  }
  sendAll(state, receiver, false, syncFolder());
}
void StorescuToStorescpOnSyncMount(benchmark::State& state) { SyncedFolder(state, kStorescp); }
void StorescuToOurProviderOnSyncMount(benchmark::State& state) {
  SyncedFolder(state, kOurProvider);
}

// Both receivers on tmpfs: nothing is flushed.
void StorescuToStorescpInMemory(benchmark::State& state) {
  sendAll(state, kStorescp, false, "/dev/shm");
}
void StorescuToOurProviderInMemory(benchmark::State& state) {
  sendAll(state, kOurProvider, false, "/dev/shm");
}

BENCHMARK(OurUserToStorescp)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(StorescuToStorescp)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(StorescuToStorescpFlushingEachFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(StorescuToOurProvider)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(StorescuToStorescpOnSyncMount)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(StorescuToOurProviderOnSyncMount)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(StorescuToStorescpInMemory)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(StorescuToOurProviderInMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
