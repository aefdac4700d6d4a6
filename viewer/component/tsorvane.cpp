/*
 * Builds the viewer control and relays its widget's events. The constructor wires the widget, view
 * host, controller and tool owner to one another in a fixed order. The destructor tells the host
 * first, then unhooks the tool owner and the widget before the members are destroyed. Each widget
 * callback reports to the event sink when one is set, and runs the controller's mouse-mode work
 * through the member guard. A failing step therefore never throws out of a Qt event handler. The
 * order between the host's event and the controller's work differs from event to event.
 */
#include "viewer/component/tsorvane.h"

#include <QApplication>
#include <stdexcept>

#include "core/message_sink.h"

namespace velmora::viewer {

using platform::E_POINTER;
using platform::S_OK;

namespace {
constexpr int kDefaultWidth = 320;
constexpr int kDefaultHeight = 240;
}  // namespace

// The cast picks the ISorvane base, so the IUnknown returned is the one reached through that
// interface rather than an ambiguous one among the several COM bases.
IUnknown* createSorvane() { return static_cast<ISorvane*>(new TSorvane); }

// ---- creation and destruction ---------------------------------------------------------------

TSorvane::TSorvane() {
  // Widgets cannot exist without a QApplication, so construction fails with an exception before
  // anything is allocated.
  if (!QApplication::instance())
    throw std::runtime_error("the viewer control needs a QApplication");
  // The widget comes first because the host wraps it and the controller is built on the host.
  // QPointer makes a widget already deleted by its Qt parent read as null in the destructor.
  widget_ = new SorvaneWidget(this);
  host_ = std::make_unique<WidgetViewHost>(widget_.data());
  controller_ = std::make_unique<SorvaneController>(*host_);
  controller_->setMessageHandler([](const std::string& text) { platform::showMessage(text); });
  widget_->setController(controller_.get());
  host_->setController(controller_.get());
  // Tool changes repaint through the controller's PaintBox1Paint, the same path the view itself
  // uses.
  toolOwner_ =
      std::make_unique<MeasureToolOwner>(widget_.data(), [this] { controller_->PaintBox1Paint(); });
  controller_->attachToolOwner(toolOwner_.get());
  widget_->setWindowTitle(QStringLiteral("Sorvane"));
  form_.KeyPreview = true;
  form_.Color = controller_->view.FormColor;
  widget_->resize(kDefaultWidth, kDefaultHeight);
  // The controller's screen picture starts at the same size as the widget.
  controller_->view.pixels.screen.resize(kDefaultWidth, kDefaultHeight, 1);
}

TSorvane::~TSorvane() {
  // The host hears OnDestroy while the widget and controller still exist.
  if (EventSink) EventSink->OnDestroy();
  // toolOwner_ is declared after controller_, so it is destroyed first. Detaching it here keeps
  // the controller from holding a pointer to it.
  controller_->attachToolOwner(nullptr);
  // The widget may already be gone. detachClient stops it calling back into this control before it
  // is deleted.
  if (widget_) {
    widget_->detachClient();
    delete widget_.data();
  }
  EventSink.reset();
}

HRESULT TSorvane::CreateWidget(QWidget* parent, QWidget** widget) {
  return platform::lendOwnWidget(widget_.data(), parent, widget);
}

// EventSinkChanged: the host's sink, held until another replaces it or the control goes.
HRESULT TSorvane::SetEventSink(ISorvaneEvents* sink) {
  // The control takes its own reference: AddRef, then the raw pointer is written into the ComPtr's
  // slot, which owns that reference from then on. A null sink simply clears the one held before.
  platform::ComPtr<ISorvaneEvents> held;
  if (sink) {
    sink->AddRef();
    *reinterpret_cast<ISorvaneEvents**>(held.put()) = sink;
  }
  EventSink = std::move(held);
  return S_OK;
}

void TSorvane::FillGlbParam(TGlbParam& param) const { param = controller_->FillGlbParam(); }

// ---- events -----------------------------------------------------------------------------------

void TSorvane::widgetPainted() {
  if (EventSink) EventSink->OnPaint();
}

void TSorvane::widgetResized() {
  // WM_SIZE: re-apply the zoom so the view follows the new client size.
  ZoomSet(controller_->geometry().Zoom);
}

// PaintBox1MouseDown / Move / Up: the host's event first (OnMouseUp last), the mode's work in
// the controller in between. Nothing modal is shown while the mouse works.
void TSorvane::widgetMouseDown(int button, unsigned keys, int x, int y) {
  // Image coordinates are computed before the mode's work runs, so the host sees the position as
  // it was at the press.
  const PointerImagePoint image = pointerImagePoint(*controller_, x, y);
  const int shift = eventShiftOf(keys);
  if (EventSink) EventSink->OnMouseDown(button, shift, x, y, image.ImageX, image.ImageY);
  (void)guarded([&] { PaintBox1MouseDown(*controller_, {x, y, button, keys, button == 1}); });
}

// The image coordinates and the value under the pointer are computed only when a sink will receive
// them.
void TSorvane::widgetMouseMove(unsigned keys, int x, int y, bool leftHeld) {
  if (EventSink) {
    const PointerImagePoint image = pointerImagePoint(*controller_, x, y);
    EventSink->OnMouseMove(eventShiftOf(keys), x, y, image.ImageX, image.ImageY, image.ImageValue);
  }
  (void)guarded([&] { PaintBox1MouseMove(*controller_, {x, y, 0, keys, leftHeld}); });
}

void TSorvane::widgetMouseUp(int button, unsigned keys, int x, int y) {
  const int shift = eventShiftOf(keys);
  (void)guarded([&] {
    // The selection callback fires OnSelectArea from inside the mode's work, so it reaches the
    // host before OnMouseUp does.
    PaintBox1MouseUp(*controller_, {x, y, button, keys, false},
                     [this](int left, int top, int right, int bottom) {
                       if (EventSink) EventSink->OnSelectArea(left, top, right, bottom);
                     });
  });
  if (!EventSink) return;
  // Unlike mouse-down, the coordinates here are taken after the mode's work has run.
  const PointerImagePoint image = pointerImagePoint(*controller_, x, y);
  std::int32_t b = button, s = shift, px = x, py = y;  // what the sink writes back is not used
  EventSink->OnMouseUp(&b, &s, &px, &py, image.ImageX, image.ImageY);
}

void TSorvane::widgetClick() {
  if (EventSink) EventSink->OnClick();
}

void TSorvane::widgetDblClick() {
  // Mode 3 reopens the editor of a text box, mode 11 ends a polygon (at the last mouse-down).
  (void)guarded([&] { PaintBox1DblClick(*controller_); });
  // The host hears OnDblClick after the controller's work, the reverse of the order on mouse-down.
  if (EventSink) EventSink->OnDblClick();
}

void TSorvane::widgetKeyPress(std::int16_t& key) {
  if (!EventSink) return;
  // Only the low byte goes to the host and only the low byte of its answer is kept. For example, a
  // key of 0x1E41 goes out as 0x41, and a reply of 0x0142 comes back as 0x42.
  std::int16_t value = static_cast<std::int16_t>(key & 0xFF);
  EventSink->OnKeyPress(&value);
  key = static_cast<std::int16_t>(value & 0xFF);
}

void TSorvane::widgetActivated(bool active) {
  // The form's Active flag is updated even when no sink is set.
  form_.Active = active;
  if (!EventSink) return;
  if (active)
    EventSink->OnActivate();
  else
    EventSink->OnDeactivate();
}

}  // namespace velmora::viewer
