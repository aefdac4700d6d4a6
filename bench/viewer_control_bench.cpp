// The viewer control's whole display path for one 512 x 512 16-bit frame: a new window rendered
// into the screen picture, and a paint of the control (palette expansion, border) into a QImage.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QWindow>
#include <cstdlib>
#include <random>
#include <vector>

#include "com/com_client.h"
#include "viewer/component/tsorvane.h"

namespace {

using namespace velmora;

constexpr int kSide = 512;

struct Control {
  Control() {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "viewer_control_bench";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    sorvane = new viewer::TSorvane;
    *control.put() = static_cast<viewer::ISorvane*>(sorvane);
    sorvane->widget()->resize(kSide, kSide);
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(kSide) * kSide * 2);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> value(0, 4095);
    for (std::size_t i = 0; i < frame.size(); i += 2) {
      const int v = value(random);
      frame[i] = static_cast<std::uint8_t>(v & 0xFF);
      frame[i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    std::int32_t res = 0;
    control->LoadRawBuff(frame.data(), static_cast<std::int64_t>(frame.size()), kSide, kSide, 16,
                         12, 0, 0, 0, 0, &res);
  }
  viewer::TSorvane* sorvane = nullptr;
  platform::ComPtr<viewer::ISorvane> control;
};

Control& control() {
  static Control c;
  return c;
}

void BM_ControlSetWindow512x512x16(benchmark::State& state) {
  Control& c = control();
  std::int64_t n = 0;
  for (auto _ : state) c.control->SetWindowWidthCenter(400.0f, (n++ & 1) ? 1065.0f : 1064.0f);
}
BENCHMARK(BM_ControlSetWindow512x512x16);

void BM_ControlPaint512x512(benchmark::State& state) {
  Control& c = control();
  QImage image(kSide, kSide, QImage::Format_RGB32);
  for (auto _ : state) {
    c.sorvane->widget()->render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_ControlPaint512x512);

// One step of a window drag as the user sees it: a new window through the control (rendered,
// composed onto the control's surface), then the paint the control's update asks for, delivered
// by the event loop as a host's would. Compare with BM_Render512x512x16/1 of viewer_render_bench,
// the bare render of a new window.
void BM_ControlDragStep512x512x16(benchmark::State& state) {
  Control& c = control();
  QWidget* widget = c.sorvane->widget();
  widget->show();
  // A window paints only once the window system has shown (exposed) it.
  for (int i = 0; i < 1000 && !(widget->windowHandle() && widget->windowHandle()->isExposed()); ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  if (!widget->windowHandle() || !widget->windowHandle()->isExposed()) {
    state.SkipWithError("the control's window is not shown");
    return;
  }
  QCoreApplication::processEvents();
  std::int64_t n = 0;
  for (auto _ : state) {
    c.control->SetWindowWidthCenter(400.0f, (n++ & 1) ? 1065.0f : 1064.0f);
    QCoreApplication::processEvents();
  }
  widget->hide();
}
BENCHMARK(BM_ControlDragStep512x512x16);

}  // namespace
