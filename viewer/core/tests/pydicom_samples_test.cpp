// Every pydicom sample file that the reader parses either loads into a consistent image or fails
// with a message; none crashes. Skips when pydicom's sample files are not installed.

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "dicom/io/dcm_reader.h"
#include "testing/recording_message_sink.h"
#include "viewer/core/frame_loader.h"

namespace velmora::viewer {
namespace {

const char* const kSampleDir = "/usr/lib/python3/dist-packages/pydicom/data/test_files";

TEST(PydicomSamples, EveryParsedFileLoadsOrFailsWithAMessage) {
  if (!std::filesystem::is_directory(kSampleDir)) GTEST_SKIP() << "pydicom sample files not installed";
  platform::RecordingMessageSink sink;
  platform::ScopedMessageSink scoped(sink);
  int parsed = 0;
  int loaded = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kSampleDir)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".dcm") continue;
    const std::string path = entry.path().string();
    SCOPED_TRACE(path);
    dicom::DcmCoreState probe;
    if (dicom::LoadDicomFile(path, probe) != 0) continue;
    ++parsed;
    sink.clear();
    ImageState image;
    const LoadOutcome outcome = LoadImageFile(image, path);
    std::string shown;
    for (const auto& m : sink.messages()) shown += m.text + "; ";
    std::cout << entry.path().filename().string() << ": Res " << outcome.Res
              << (outcome.Res == 0 ? "" : " (" + outcome.message + ") " + shown) << "\n";
    if (outcome.Res == 0) {
      ++loaded;
      EXPECT_TRUE(outcome.display);
      const FrameView frame = image.currentFrame();
      EXPECT_TRUE(frame.valid());
      EXPECT_EQ(frame.bytes.size(), image.Fields.frameBytes());
      EXPECT_EQ(image.frameCount(), image.Fields.NumberOfFrames);
      EXPECT_NE(SetupImageWindow(image), -1);
    } else {
      EXPECT_FALSE(outcome.message.empty());
      // Whatever is left names a real frame or none.
      if (image.Pixels()) EXPECT_EQ(image.currentFrameBytes().size(), image.Fields.frameBytes());
    }
  }
  std::cout << loaded << " of " << parsed << " parsed sample files loaded\n";
  EXPECT_GT(loaded, 0);
}

}  // namespace
}  // namespace velmora::viewer
