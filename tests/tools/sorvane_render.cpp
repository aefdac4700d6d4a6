// sorvane-render FILE OUT [FRAME]
// Loads FILE through the viewer control's members and writes the frame (default 1) rendered at
// its default window, at zoom 1 without border or overlay text, as a binary PGM (grey) or PPM
// (RGB and PALETTE COLOR). Prints the window in stored units ("window WIDTH CENTER") and the number
// of frames
// ("frames N") on stdout.
// Exit 0, or 1 with the control's message on stderr.

#include <QApplication>
#include <QImage>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <variant>

#include "control_driver.h"
#include "core/message_sink.h"
#include "viewer/component/tsorvane.h"

namespace {

using namespace velmora;
using tools::CollectingSink;
using tools::failure;

// P6 writes three bytes per pixel and P5 one, both with maxval 255; the grey form takes only the
// red channel as the grey level.
bool writePnm(const QImage& image, bool rgb, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  if (!out) return false;
  out << (rgb ? "P6\n" : "P5\n") << image.width() << ' ' << image.height() << "\n255\n";
  std::string row;
  for (int y = 0; y < image.height(); ++y) {
    // Reading each scan line as QRgb values relies on the caller passing a Format_RGB32 image,
    // which is four bytes per pixel.
    const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    row.clear();
    for (int x = 0; x < image.width(); ++x) {
      if (rgb) {
        row.push_back(static_cast<char>(qRed(pixels[x])));
        row.push_back(static_cast<char>(qGreen(pixels[x])));
        row.push_back(static_cast<char>(qBlue(pixels[x])));
      } else {
        row.push_back(static_cast<char>(qRed(pixels[x])));
      }
    }
    // Each row is assembled in one buffer and written once.
    out.write(row.data(), static_cast<std::streamsize>(row.size()));
  }
  // Flushing surfaces any failed write, so a full disk makes main exit 1 rather than leave a short
  // file.
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: sorvane-render FILE OUT [FRAME]\n");
    return 1;
  }
  int frame = 1;
  if (argc == 4) {
    const std::string_view text = argv[3];
    // Frame numbers start at 1, so "0", "-3" and non-numeric text are rejected.
    if (std::from_chars(text.data(), text.data() + text.size(), frame).ec != std::errc{} ||
        frame < 1) {
      std::fprintf(stderr, "bad frame number %s\n", argv[3]);
      return 1;
    }
  }
  tools::preferOffscreen();
  QApplication app(argc, argv);
  CollectingSink sink;
  platform::setMessageSink(&sink);

  platform::ComPtr<viewer::ISorvane> control;
  viewer::TSorvane* sorvane = tools::createControl(control);
  control->put_ImageFrameWidth(0);
  control->ScreenTextOn(false);

  std::int32_t res = -1;
  control->LoadFromFile(QString::fromLocal8Bit(argv[1]).toStdU16String(), 2, &res);
  if (res < 0)
    return failure(
        "cannot load " + std::string(argv[1]) +
            (sorvane->lastFailureReason().empty() ? "" : ": " + sorvane->lastFailureReason()),
        sink);
  // Loading already shows frame 1; ShowFrameNumEx gives a negative Res for a frame the file lacks.
  if (frame != 1) {
    control->ShowFrameNumEx(frame, 2, &res);
    if (res < 0) return failure("cannot show frame " + std::to_string(frame), sink);
  }
  std::int32_t width = 0, height = 0, bits = 0;
  control->get_ImageWidth(&width);
  control->get_ImageHeight(&height);
  control->get_BitsPerpixel(&bits);
  // The widget is sized to the image and zoom is set to 1, so each image pixel maps to one view
  // pixel and the QImage of that size captures the whole frame.
  sorvane->widget()->resize(width, height);
  control->ZoomSetEx(1.0, 0, &res);
  if (res < 0) return failure("cannot render", sink);

  QImage image(width, height, QImage::Format_RGB32);
  sorvane->widget()->render(&image);
  platform::Variant photometric;
  control->GetValueAsString(0x00280004, &photometric);
  const auto* text = std::get_if<std::u16string>(&photometric);
  // When GetValueAsString does not yield a string, text is null and only the 24-bit test decides
  // colour.
  const bool colour = bits == 24 || (text && *text == u"PALETTE COLOR");
  if (!writePnm(image, colour, argv[2]))
    return failure("cannot write " + std::string(argv[2]), sink);
  double windowWidth = 0, windowCenter = 0;
  control->GetWindowWidthCenter(&windowWidth, &windowCenter);
  std::int32_t frames = 1;
  control->GetValueAsInt(0x00280008, &frames);
  // %.17g keeps enough digits for each double to be read back exactly, so the peer test passes
  // DCMTK the same window the viewer used.
  std::printf("window %.17g %.17g\nframes %d\n", windowWidth, windowCenter,
              static_cast<int>(frames));
  return 0;
}
