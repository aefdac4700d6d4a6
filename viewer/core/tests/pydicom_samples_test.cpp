// Every pydicom sample file that the reader parses either loads into a consistent image or fails
// with a message; none crashes. Skips when pydicom's sample files are not installed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "dicom/io/dcm_reader.h"
#include "loader_fixtures.h"
#include "testing/recording_message_sink.h"
#include "tool_runner.h"
#include "viewer/core/frame_loader.h"

namespace velmora::viewer {
namespace {

const char* const kSampleDir = "/usr/lib/python3/dist-packages/pydicom/data/test_files";

TEST(PydicomSamples, EveryParsedFileLoadsOrFailsWithAMessage) {
  if (!std::filesystem::is_directory(kSampleDir))
    VELMORA_SKIP_MISSING("pydicom sample files not installed");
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
      if (image.Pixels()) {
        EXPECT_EQ(image.currentFrameBytes().size(), image.Fields.frameBytes());
      }
    }
  }
  std::cout << loaded << " of " << parsed << " parsed sample files loaded\n";
  EXPECT_GT(loaded, 0);
}

using velmora::test::haveTool;

// The DCMTK tool that writes an uncompressed little-endian copy of a file in this syntax.
std::string uncompressCommand(int transferSyntax) {
  switch (transferSyntax) {
    case 3:
      return "dcmconv +te";
    case 4:
    case 5:
      return "dcmdjpeg +cp";
    case 522:
      return "dcmdrle";
    default:
      return "";
  }
}

// Big-endian, RLE and JPEG sample files give the same frames as their uncompressed
// little-endian copies made by DCMTK (lossy JPEG within a few levels: another IDCT and chroma
// upsampling).
TEST(PydicomSamples, FramesMatchDcmtkUncompressedCopies) {
  if (!std::filesystem::is_directory(kSampleDir))
    VELMORA_SKIP_MISSING("pydicom sample files not installed");
  for (const char* tool : {"dcmconv", "dcmdjpeg", "dcmdrle"}) {
    if (!haveTool(tool)) VELMORA_SKIP_MISSING(std::string(tool) + " not installed");
  }
  platform::RecordingMessageSink sink;
  platform::ScopedMessageSink scoped(sink);
  testing::ScratchDir dir;
  int compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kSampleDir)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".dcm") continue;
    const std::string path = entry.path().string();
    ImageState image;
    if (LoadImageFile(image, path).Res != 0) continue;
    const std::string command = uncompressCommand(image.Core.TransferSyntax);
    if (command.empty()) continue;
    SCOPED_TRACE(path);
    const std::string copy = dir.path("copy.dcm");
    ASSERT_EQ(std::system((command + " '" + path + "' '" + copy + "' > /dev/null 2>&1").c_str()), 0)
        << command;
    ImageState peer;
    ASSERT_EQ(LoadImageFile(peer, copy).Res, 0);
    ASSERT_EQ(peer.Core.TransferSyntax, 2);
    ASSERT_EQ(image.frameCount(), peer.frameCount());
    EXPECT_EQ(image.Fields.Photometric == u"MONOCHROME1",
              peer.Fields.Photometric == u"MONOCHROME1");
    const bool lossy = image.Core.TransferSyntax == 4 || image.Core.TransferSyntax == 5;
    int worst = 0;
    double total = 0;
    size_t samples = 0;
    for (int i = 0; i < image.frameCount(); ++i) {
      const auto& ours = image.Core.FrameList[size_t(i)];
      const auto& theirs = peer.Core.FrameList[size_t(i)];
      ASSERT_EQ(ours.size(), theirs.size());
      if (image.Fields.BitsAllocated == 16) {
        for (size_t b = 0; b + 1 < ours.size(); b += 2) {
          const int a = int16_t(ours[b] | (ours[b + 1] << 8));
          const int c = int16_t(theirs[b] | (theirs[b + 1] << 8));
          worst = std::max(worst, std::abs(a - c));
          total += std::abs(a - c), ++samples;
        }
      } else {
        for (size_t b = 0; b < ours.size(); ++b) {
          worst = std::max(worst, std::abs(int(ours[b]) - int(theirs[b])));
          total += std::abs(int(ours[b]) - int(theirs[b])), ++samples;
        }
      }
    }
    const double mean = samples ? total / double(samples) : 0.0;
    std::cout << entry.path().filename().string() << ": largest difference " << worst << ", mean "
              << mean << "\n";
    // A wrong colour space or byte order shows as differences of tens or hundreds.
    EXPECT_LE(worst, lossy ? 12 : 0);
    EXPECT_LE(mean, lossy ? 1.5 : 0.0);
    ++compared;
  }
  EXPECT_GT(compared, 5);
}

}  // namespace
}  // namespace velmora::viewer
