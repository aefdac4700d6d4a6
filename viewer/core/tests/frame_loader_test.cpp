#include "viewer/core/frame_loader.h"

#include <gtest/gtest.h>

#include "loader_fixtures.h"
#include "testing/recording_message_sink.h"

namespace velmora::viewer {
namespace {

using namespace testing;
using platform::RecordingMessageSink;
using platform::ScopedMessageSink;

TEST(FrameLoader, NativeDicomFileLoadsIntoTheFrameList) {
  ScratchDir dir;
  ImageSpec s;
  const std::string path = dir.write("gray8.dcm", nativeFile(Enc::ExplicitLE, s, Bytes{0, 10, 20, 30, 40, 250}));
  ImageState image;
  const LoadOutcome outcome = LoadImageFile(image, path);
  ASSERT_EQ(outcome.Res, 0) << outcome.message;
  EXPECT_TRUE(outcome.display);
  EXPECT_EQ(image.ImageKind, kDicomFileImage);
  EXPECT_EQ(image.Fields.Rows, 2);
  EXPECT_EQ(image.Fields.Columns, 3);
  EXPECT_EQ(image.Fields.Photometric, u"MONOCHROME2");
  EXPECT_EQ(image.Fields.SmallestPixel, 0);
  EXPECT_EQ(image.Fields.LargestPixel, 250);
  EXPECT_EQ(image.Texts.PatientName, u"Doe^John");
  ASSERT_EQ(image.frameCount(), 1);
  EXPECT_EQ(image.Pixels(), image.Core.FrameList[0].data());
  EXPECT_EQ(SetupImageWindow(image), 1);
  EXPECT_EQ(image.Fields.WindowWidth, 256.0);
  EXPECT_EQ(image.Fields.WindowCenter, 127.0);
}

}  // namespace
}  // namespace velmora::viewer
