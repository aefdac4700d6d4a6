// New files saved one after another into one folder on tmpfs (nothing flushed), as a receiver
// fills its incoming folder: the atomic writer beside a plain open, write and close of the same
// bytes. Its cost per file must not grow with the files already in the folder.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/atomic_file.h"
#include "temp_files.h"

namespace {

namespace fs = std::filesystem;

const std::vector<uint8_t> kBytes(4096, 0x5A);

template <typename Save>
void fillFolder(benchmark::State& state, Save save) {
  const auto files = static_cast<int>(state.range(0));
  const velmora::platform::test::TempDir folder("/dev/shm", "atomic-bench-");
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path dir = folder.path() / "in";
    fs::remove_all(dir);
    fs::create_directories(dir);
    state.ResumeTiming();
    for (int i = 0; i < files; ++i) save(dir / (std::to_string(i) + ".dcm"));
  }
  state.SetItemsProcessed(state.iterations() * files);  // files per second
}

void AtomicWriterNewFiles(benchmark::State& state) {
  fillFolder(state, [&](const fs::path& path) {
    velmora::platform::AtomicFileWriter writer;
    if (!writer.open(path) || !writer.write(kBytes) || !writer.commit())
      state.SkipWithError("save failed");
  });
}

void PlainWriteNewFiles(benchmark::State& state) {
  fillFolder(state, [&](const fs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || ::write(fd, kBytes.data(), kBytes.size()) != ssize_t(kBytes.size()))
      state.SkipWithError("write failed");
    ::close(fd);
  });
}

BENCHMARK(AtomicWriterNewFiles)->Arg(200)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainWriteNewFiles)->Arg(200)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
