// What the viewer's loader refuses to show although the DICOM reader reads it, and files that must
// fail at once instead of blocking the loader.
#include "viewer/core/displayable_layout.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>

#include "core/message_sink.h"
#include "dicom/core/dcm_tags.h"
#include "dicom/io/dcm_reader.h"
#include "loader_fixtures.h"
#include "testing/recording_message_sink.h"

namespace velmora::viewer::testing {
namespace {

using platform::RecordingMessageSink;
using platform::ScopedMessageSink;

// Only one sample at 8 or 16 bits and three samples at 8 bits are shown; every other listed pair,
// 0 bits included, is refused.
TEST(DisplayableLayout, GreyEightAndSixteenBitsAndEightBitRgb) {
  struct Case {
    int samples, bits;
    bool shown;
  } cases[] = {{1, 8, true},   {1, 16, true}, {3, 8, true},  {1, 1, false}, {1, 32, false},
               {3, 16, false}, {2, 8, false}, {4, 8, false}, {1, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.samples) + " x " + std::to_string(c.bits));
    EXPECT_EQ(IsDisplayableLayout(c.samples, c.bits), c.shown);
  }
}

TEST(DisplayableLayout, TheLoaderRefusesWhatTheReaderReads) {
  ScratchDir dir;
  ImageSpec dose;
  dose.bitsAllocated = 32, dose.bitsStored = 32, dose.frames = "2";
  ImageSpec bitmap;
  bitmap.rows = 2, bitmap.columns = 4, bitmap.bitsAllocated = 1, bitmap.bitsStored = 1;
  ImageSpec rgb16;
  rgb16.samples = 3, rgb16.photometric = "RGB", rgb16.bitsAllocated = 16, rgb16.bitsStored = 16;
  struct Case {
    const char* name;
    Bytes file;
  } cases[] = {
      {"32-bit dose grid", nativeFile(Enc::ExplicitLE, dose, Bytes(2 * 6 * 4, 1))},
      {"1 bit", nativeFile(Enc::ExplicitLE, bitmap, Bytes(2, 1))},
      {"16-bit RGB", nativeFile(Enc::ExplicitLE, rgb16, Bytes(6 * 6, 1))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dicom::DcmCoreState core;
    // The reader accepts each file and yields frames, yet the loader must refuse it with the
    // layout message and leave no image or frames.
    ASSERT_EQ(dicom::ParseDicomFile(c.file, core), 0);  // the reader has no objection
    EXPECT_FALSE(core.FrameList.empty());
    ImageState image;
    const LoadOutcome outcome = LoadImageFile(image, dir.write("layout.dcm", c.file));
    EXPECT_EQ(outcome.Res, -1);
    EXPECT_EQ(outcome.message, kUnsupportedLayoutMessage);
    EXPECT_EQ(image.ImageKind, kNoImage);
    EXPECT_EQ(image.frameCount(), 0);
  }
}

// Opening a FIFO for reading normally blocks until a writer opens it; the load runs on its own
// thread so a block shows as a 20-second timeout.
TEST(DisplayableLayout, ANamedPipeFailsWithoutWaitingForAWriter) {
  ScratchDir dir;
  const std::string pipe = dir.path("pipe.dcm");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  auto load = std::async(std::launch::async, [&] {
    ImageState image;
    return LoadImageFile(image, pipe);
  });
  if (load.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    // Let a blocked open return so that the test can end, then fail.
    const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    // The future's destructor would wait for the thread anyway, so the test waits here and closes
    // the writer before failing.
    load.wait();
    if (writer >= 0) ::close(writer);
    FAIL() << "loading a named pipe waited for a writer";
  }
  // The pipe must be refused with -1, not read.
  EXPECT_EQ(load.get().Res, -1);
}

// Two frames of one JPEG each, split over two fragments, with and without an offset table.
TEST(DisplayableLayout, JpegFramesSpanningFragmentsDecodeLikeWholeOnes) {
  // Every message is recorded; the test ends by requiring that none was sent.
  RecordingMessageSink sink;
  ScopedMessageSink scoped(sink);
  ScratchDir dir;
  ImageSpec s;
  s.rows = 16, s.columns = 16, s.frames = "2";
  std::vector<Bytes> streams;
  for (int f = 0; f < 2; ++f) {
    Bytes samples(256);
    // Each frame gets different samples, i * 3 and i * 4, so swapped frames would not compare
    // equal.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(i * (f + 3));
    streams.push_back(jpeg8(samples, 16, 16, false, 95));
  }
  ImageState whole;
  // Reference load with one whole fragment per frame under JPEG Baseline.
  ASSERT_EQ(LoadImageFile(whole, dir.write("whole.dcm",
                                           encapsulatedFile("1.2.840.10008.1.2.4.50", s, streams)))
                .Res,
            0);
  ASSERT_EQ(whole.frameCount(), 2);

  std::vector<Bytes> halves;
  Bytes table;
  uint32_t offset = 0;
  for (const Bytes& stream : streams) {
    table = cat({table, u32(offset)});
    // Half the stream rounded down to even: a 1001-byte stream is cut at 500.
    const size_t cut = stream.size() / 2 & ~size_t{1};
    halves.emplace_back(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(cut));
    halves.emplace_back(stream.begin() + static_cast<ptrdiff_t>(cut), stream.end());
    for (size_t i = halves.size() - 2; i < halves.size(); ++i)
      offset += 8 + uint32_t((halves[i].size() + 1) & ~size_t{1});
  }
  for (const Bytes& firstItem : {table, Bytes{}}) {
    SCOPED_TRACE(firstItem.empty() ? "end-of-image markers" : "offset table");
    Bytes file = encapsulatedFile("1.2.840.10008.1.2.4.50", s, halves);
    if (!firstItem.empty()) {
      // Put the table into the empty first item.
      const Bytes emptyItem = cat({tagBytes(dicom::kItemTag), u32(0)});
      // The first empty item (item tag, zero length) is the offset table slot; its 8 bytes are
      // replaced by an item holding the table.
      auto at = std::search(file.begin(), file.end(), emptyItem.begin(), emptyItem.end());
      ASSERT_NE(at, file.end());
      const size_t pos = static_cast<size_t>(at - file.begin());
      file.erase(file.begin() + static_cast<ptrdiff_t>(pos),
                 file.begin() + static_cast<ptrdiff_t>(pos + 8));
      const Bytes filled =
          cat({tagBytes(dicom::kItemTag), u32(uint32_t(firstItem.size())), firstItem});
      file.insert(file.begin() + static_cast<ptrdiff_t>(pos), filled.begin(), filled.end());
    }
    ImageState split;
    ASSERT_EQ(LoadImageFile(split, dir.write("split.dcm", file)).Res, 0);
    ASSERT_EQ(split.frameCount(), 2);
    // Split frames must decode to the same bytes as the whole ones.
    EXPECT_EQ(split.Core.FrameList, whole.Core.FrameList);
  }
  EXPECT_TRUE(sink.messages().empty());
}

}  // namespace
}  // namespace velmora::viewer::testing
