// Loading from a file: the bytes come from disk and the consumed pixel pages are released.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>

#include "dcm_bytes.h"
#include "dicom/io/dcm_reader.h"
#include "dicom/io/file_bytes.h"
#include "temp_dir.h"

namespace velmora::dicom {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Each test gets its own temporary directory, created with the fixture; write() puts its files
// there.
class FileLoadTest : public ::testing::Test {
 protected:
  // Writing the same name again replaces the file, so the loop below can reuse "load.dcm" for
  // every case.
  fs::path write(const std::string& name, const Bytes& bytes) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  velmora::platform::test::TempDir scratch_;
  // A reference into scratch_, so it must stay declared after scratch_, which is initialized
  // first.
  const std::filesystem::path& dir_ = scratch_.path();
};

// `frames` frames of side x side 16-bit pixels; `pixelBytes` overrides the pixel data size.
Bytes multiFrame(uint16_t side, int frames, const Bytes& extra = {}, size_t pixelBytes = 0,
                 const Bytes& after = {}) {
  constexpr auto enc = Enc::ExplicitLE;
  // The pixel bytes are side × side × 2 per frame times the frame count, unless pixelBytes is
  // given; for example 64 × 64 × 2 × 5 = 40960.
  Bytes pixels(pixelBytes ? pixelBytes : size_t{side} * side * 2 * static_cast<size_t>(frames));
  // Bytes count up 0 to 255 and wrap, so a misplaced byte shows up in the frame comparisons.
  std::iota(pixels.begin(), pixels.end(), uint8_t{0});
  return part10("1.2.840.10008.1.2.1",
                cat({elem(enc, 0x00280008, "IS", text(std::to_string(frames))),
                     us(enc, 0x00280010, side), us(enc, 0x00280011, side), us(enc, 0x00280100, 16),
                     extra, elem(enc, 0x7FE00010, "OW", pixels), after}));
}

// Pixel data of undefined length with an empty first item, one fragment of fragmentSize bytes and
// a sequence delimiter.
Bytes encapsulated(size_t fragmentSize) {
  constexpr auto enc = Enc::ExplicitLE;
  return part10("1.2.840.10008.1.2.4.50",
                cat({us(enc, 0x00280010, 8), header(enc, 0x7FE00010, "OB", kUndef), item(enc, 0),
                     definedItem(enc, Bytes(fragmentSize, 0xAA)), seqDelim(enc)}));
}

// A private element and a long one that runs past the first read of the file.
const Bytes kAfterPixels = cat({elem(Enc::ExplicitLE, 0x7FE10010, "LO", text("ACME")),
                                elem(Enc::ExplicitLE, 0x7FE11001, "OB", Bytes(70000, 0x5A))});

// Loading a file gives what parsing its bytes gives, whichever way the loader reads them.
TEST_F(FileLoadTest, LoadsLikeTheBuffer) {
  struct Case {
    const char* name;
    Bytes file;
    size_t frames;
    size_t after = 0;  // bytes after the pixel data
  } cases[] = {
      {"small multi-frame", multiFrame(64, 5), 5},
      {"large multi-frame read into frames", multiFrame(128, 5), 5},
      {"data set longer than the head",
       multiFrame(64, 2, elem(Enc::ExplicitLE, 0x00291010, "OB", Bytes(100000, 1))), 2},
      {"encapsulated beyond the head", encapsulated(100000), 0},
      {"large file read whole and released as it is cut",
       multiFrame(512, 33, elem(Enc::ExplicitLE, 0x00291010, "OB", Bytes(70000, 1))), 33},
      {"short last frame", multiFrame(128, 6, {}, 128 * 128 * 2 * 5 + 20000), 6},
      {"elements after large pixel data", multiFrame(128, 5, {}, 0, kAfterPixels), 5,
       kAfterPixels.size()},
      {"elements after the pixel data starting in the head", multiFrame(16, 1, {}, 0, kAfterPixels),
       1, kAfterPixels.size()},
  };
  // Each case loads from disk and parses the same bytes from memory, and the two results must be
  // equal.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = write("load.dcm", c.file);
    DcmCoreState fromFile;
    size_t lastEnd = 0;
    DcmParseOptions options;
    // Every reported end must be larger than the one before. lastEnd keeps the last report so it
    // can be checked after the load.
    options.inputConsumed = [&](size_t end) {
      EXPECT_GT(end, lastEnd);
      lastEnd = end;
    };
    std::string message;
    ASSERT_EQ(LoadDicomFile(path, fromFile, options, &message), 0) << message;
    DcmCoreState fromBuffer;
    ASSERT_EQ(ParseDicomFile(c.file, fromBuffer), 0);
    EXPECT_EQ(fromFile.FrameList.size(), c.frames);
    EXPECT_EQ(fromFile.FrameList, fromBuffer.FrameList);
    EXPECT_EQ(fromFile.DataSet->ElemList, fromBuffer.DataSet->ElemList);
    EXPECT_EQ(fromFile.FileMeta.ElemList, fromBuffer.FileMeta.ElemList);
    if (c.after > 0) {
      ASSERT_FALSE(fromFile.DataSet->ElemList.empty());
      EXPECT_EQ(fromFile.DataSet->ElemList.back().Tag, 0x7FE11001u);
      EXPECT_EQ(fromFile.DataSet->ElemList.back().VF, Bytes(70000, 0x5A));
    }
    if (c.frames > 0) {
      // With frames, the last release reaches the end of the pixel data, which is the file size
      // less the bytes written after it.
      EXPECT_EQ(lastEnd, c.file.size() - c.after);
    }

    // The raw buffer must hold exactly the bytes written.
    const auto buffer = FileBuffer::Read(path);
    ASSERT_TRUE(buffer);
    EXPECT_TRUE(std::ranges::equal(buffer->bytes(), c.file));
  }
}

TEST_F(FileLoadTest, FailuresMatchTheBuffer) {
  Bytes cutInHead = multiFrame(64, 2, elem(Enc::ExplicitLE, 0x00291010, "OB", Bytes(100000, 1)));
  // The file is cut at 90000 bytes, inside the 100000-byte private value.
  cutInHead.resize(90000);  // inside the long private value
  // Data for five frames plus 1000 bytes, where six are declared. Unlike the 20000-byte case
  // above, this one must fail, and file and buffer must fail with the same message.
  const Bytes lastFrameMostlyMissing = multiFrame(128, 6, {}, 128 * 128 * 2 * 5 + 1000);
  for (const Bytes& file : {cutInHead, lastFrameMostlyMissing}) {
    const fs::path path = write("bad.dcm", file);
    DcmCoreState fromFile, fromBuffer;
    std::string fileMessage, bufferMessage;
    EXPECT_EQ(LoadDicomFile(path, fromFile, {}, &fileMessage), -1);
    EXPECT_EQ(ParseDicomFile(file, fromBuffer, {}, &bufferMessage), -1);
    EXPECT_EQ(fileMessage, bufferMessage);
    EXPECT_FALSE(fileMessage.empty());
  }
}

TEST_F(FileLoadTest, UnreadableFilesFail) {
  // Covers a missing file, a directory and an empty file; each must fail with a message and leave
  // no data set.
  for (const fs::path& path : {dir_ / "missing.dcm", dir_, write("empty.dcm", {})}) {
    SCOPED_TRACE(path.string());
    DcmCoreState state;
    std::string message;
    EXPECT_EQ(LoadDicomFile(path, state, {}, &message), -1);
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(state.DataSet, nullptr);
  }
  EXPECT_FALSE(FileBuffer::Read(dir_ / "missing.dcm"));
  EXPECT_FALSE(FileBuffer::Read(dir_.string()));
}

// Nothing writes to the pipe: a reader that opened it the ordinary way would wait for ever.
TEST_F(FileLoadTest, NonRegularFilesAreRefusedAtOnce) {
  const fs::path pipe = dir_ / "pipe.dcm";
  // Creates a named pipe readable and writable only by its owner, using POSIX mkfifo.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // A pipe, a directory and /dev/zero are all refused with the same message, and none of them is
  // read.
  for (const fs::path& path : {pipe, dir_, fs::path("/dev/zero")}) {
    SCOPED_TRACE(path.string());
    DcmCoreState state;
    std::string message;
    EXPECT_EQ(LoadDicomFile(path, state, {}, &message), -1);
    EXPECT_EQ(message, kNotARegularFileMessage);
    std::string bufferMessage;
    EXPECT_FALSE(FileBuffer::Read(path, &bufferMessage));
    EXPECT_EQ(bufferMessage, kNotARegularFileMessage);
  }
  std::string message;
  // A path that does not exist gives the cannot-open message, not the non-regular one.
  EXPECT_FALSE(RegularFile::Open((dir_ / "missing.dcm").string(), &message).ok());
  EXPECT_EQ(message, kCannotOpenFileMessage);
}

}  // namespace
}  // namespace velmora::dicom
