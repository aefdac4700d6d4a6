// sorvane-export FILE OUT TYPE [OP...]
// Loads FILE through the viewer control's members, applies the members named by OP in order
// (FlipH, FlipV, CW90, CCW90, CW180, Invert; Smooth, Sharpen and Median over the whole frame
// with factor 1, the median over the 3 x 3 box), then writes OUT with SaveImageAs (TYPE 1 BMP,
// 2 JPEG at quality 90, 10 raw frame bytes) or, with TYPE view, SaveAsBmp of the view shown at
// zoom 1 in a view of the image's size.
// Exit 0, or 1 with the control's message on stderr.

#include <QApplication>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "control_driver.h"
#include "core/message_sink.h"
#include "viewer/component/tsorvane.h"

namespace {

using namespace velmora;
using viewer::ISorvane;
using i32 = std::int32_t;
using tools::CollectingSink;
using tools::failure;

struct Size {
  i32 width = 0;
  i32 height = 0;
};

Size imageSize(ISorvane& c) {
  Size s;
  c.get_ImageWidth(&s.width);
  c.get_ImageHeight(&s.height);
  return s;
}

// Each operation answers the member's HRESULT and its Res (0 for members without one).
using Operation = std::function<platform::HRESULT(ISorvane&, i32&)>;

const std::map<std::string, Operation>& operations() {
  static const std::map<std::string, Operation> ops = {
      {"FlipH", [](ISorvane& c, i32&) { return c.FlipH(); }},
      {"FlipV", [](ISorvane& c, i32&) { return c.FlipV(); }},
      {"CW90", [](ISorvane& c, i32&) { return c.CW90(); }},
      {"CCW90", [](ISorvane& c, i32&) { return c.CCW90(); }},
      {"CW180", [](ISorvane& c, i32&) { return c.CW180(); }},
      {"Invert", [](ISorvane& c, i32&) { return c.Invert(); }},
      {"Smooth",
       [](ISorvane& c, i32& res) {
         const Size s = imageSize(c);
         return c.Smooth(0, 0, s.width - 1, s.height - 1, 1, &res);
       }},
      {"Sharpen",
       [](ISorvane& c, i32& res) {
         const Size s = imageSize(c);
         return c.Sharpen(0, 0, s.width - 1, s.height - 1, 1, &res);
       }},
      {"Median",
       [](ISorvane& c, i32& res) {
         const Size s = imageSize(c);
         return c.Median(0, 0, s.width - 1, s.height - 1, 2, 1, &res);
       }},
  };
  return ops;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: sorvane-export FILE OUT TYPE [OP...]\n");
    return 1;
  }
  const std::string type = argv[3];
  if (type != "1" && type != "2" && type != "10" && type != "view") {
    std::fprintf(stderr, "unknown TYPE %s (1, 2, 10 or view)\n", argv[3]);
    return 1;
  }
  for (int i = 4; i < argc; ++i) {
    if (!operations().count(argv[i])) {
      std::fprintf(stderr, "unknown OP %s\n", argv[i]);
      return 1;
    }
  }
  tools::preferOffscreen();
  QApplication app(argc, argv);
  CollectingSink sink;
  platform::setMessageSink(&sink);

  platform::ComPtr<ISorvane> control;
  viewer::TSorvane* sorvane = tools::createControl(control);
  i32 res = -1;
  control->LoadFromFile(QString::fromLocal8Bit(argv[1]).toStdU16String(), 2, &res);
  if (res < 0) {
    return failure(
        "cannot load " + std::string(argv[1]) +
            (sorvane->lastFailureReason().empty() ? "" : ": " + sorvane->lastFailureReason()),
        sink);
  }
  for (int i = 4; i < argc; ++i) {
    res = 0;
    const platform::HRESULT hr = operations().at(argv[i])(*control.get(), res);
    if (hr == platform::E_NOTIMPL) return failure(std::string(argv[i]) + " is not available", sink);
    if (hr != platform::S_OK || res < 0) {
      return failure(std::string(argv[i]) + " failed: " + sorvane->lastFailureReason(), sink);
    }
  }
  const std::u16string out = QString::fromLocal8Bit(argv[2]).toStdU16String();
  res = -1;
  if (type == "view") {
    const Size s = imageSize(*control.get());
    sorvane->widget()->resize(s.width, s.height);
    control->ZoomSetEx(1.0, 0, &res);
    control->SaveAsBmp(out, false, &res);
  } else {
    control->SaveImageAs(out, std::stoi(type), 90, &res);
  }
  if (res < 0)
    return failure("cannot write " + std::string(argv[2]) + ": " + sorvane->lastFailureReason(),
                   sink);
  return 0;
}
