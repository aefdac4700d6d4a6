// sorvane-convert IN OUT TS [nometa] [grouplengths] [current]
// Loads IN through the viewer control's members and saves it with the control's SaveAsDicom to
// transfer syntax code TS (1, 2, 3, 4/5 JPEG, 522 RLE).
// Exit 0 on success; 1 with the reason (and the control's messages) on stderr otherwise.

#include <QApplication>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>

#include "control_driver.h"
#include "core/message_sink.h"
#include "viewer/component/tsorvane.h"

namespace {

using namespace velmora;

// Prints the boxes the control shows on stderr.
class StderrSink final : public platform::MessageSink {
 public:
  platform::MessageAnswer show(const platform::Message& message) override {
    std::fprintf(stderr, "%s\n", message.text.c_str());
    return platform::MessageAnswer::Ok;
  }
};

int usage() {
  std::fprintf(stderr, "usage: sorvane-convert IN OUT TS [nometa] [grouplengths] [current]\n");
  return 1;
}

int failure(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return 1;
}

constexpr std::int32_t kPlanarConfigurationTag = 0x00280006;
constexpr int kJpegQuality = 90;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return usage();
  const std::string_view ts = argv[3];
  int target = 0;
  if (std::from_chars(ts.data(), ts.data() + ts.size(), target).ec != std::errc{}) return usage();
  bool includeFileMeta = true, includeGroupLengths = false, isCurrentFrame = false;
  for (int i = 4; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "nometa") {
      includeFileMeta = false;
    } else if (option == "grouplengths") {
      includeGroupLengths = true;
    } else if (option == "current") {
      isCurrentFrame = true;
    } else {
      return usage();
    }
  }
  tools::preferOffscreen();
  QApplication app(argc, argv);
  StderrSink sink;
  platform::setMessageSink(&sink);

  platform::ComPtr<viewer::ISorvane> control;
  viewer::TSorvane* sorvane = tools::createControl(control);

  std::int32_t res = -1;
  control->LoadFromFile(QString::fromLocal8Bit(argv[1]).toStdU16String(), 2, &res);
  if (res < 0) {
    const std::string& why = sorvane->lastFailureReason();
    return failure("cannot parse " + std::string(argv[1]) + (why.empty() ? "" : ": " + why));
  }
  // 8-bit RGB keeps the source's planar configuration in uncompressed targets.
  std::int32_t planar = 0;
  control->GetValueAsInt(kPlanarConfigurationTag, &planar);
  viewer::Variant succeed = false;
  control->SaveAsDicom(QString::fromLocal8Bit(argv[2]).toStdU16String(), target,
                       includeGroupLengths, includeFileMeta, isCurrentFrame, kJpegQuality,
                       planar == 1 ? 1 : 0, &succeed);
  const bool* saved = std::get_if<bool>(&succeed);
  if (!saved || !*saved) {
    const std::string& why = sorvane->lastFailureReason();
    return failure("cannot save " + std::string(argv[2]) + (why.empty() ? "" : ": " + why));
  }
  return 0;
}
