/*
 * Sets up a viewer control for widget-level tests and records what it tells its host. The fixture
 * builds a TSorvane, holds it through an ISorvane pointer, sizes its widget to 400 x 300, shows it
 * and processes events so the first paint and layout are done before a test starts. Message boxes
 * and file dialogs go to the recording objects for the fixture's lifetime. The load helpers return
 * the control's result code. run turns a step script into mouse events delivered synchronously.
 * RecordingEvents keeps every non-Paint event as one text line, in order, so a test can compare a
 * whole sequence at once.
 */
#pragma once
// A viewer control in an offscreen widget for the control's tests, with the message boxes and
// file dialogs recorded, plus a COM event sink that records every event with its arguments.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <string>
#include <vector>

#include "com/com_client.h"
#include "qt_test_app.h"
#include "testing/fake_desktop_services.h"
#include "testing/recording_message_sink.h"
#include "viewer/component/tsorvane.h"
#include "viewer/core/tests/loader_fixtures.h"

namespace velmora::viewer::testing {

// Directory of the sample files installed with pydicom; tests that read from it need that package
// present.
inline const std::string kSamples = "/usr/lib/python3/dist-packages/pydicom/data/test_files/";

// Widgets need a QApplication, so SetUpTestSuite calls this before any fixture constructs the
// control.
inline void ensureApplication() { velmora::test::qtApp(); }

// Records every event as text, e.g. "MouseDown 1 0 10 20 3 4".
class RecordingEvents final : public platform::ComObject<ISorvaneEvents> {
 public:
  HRESULT OnActivate() override { return log("Activate"); }
  HRESULT OnClick() override { return log("Click"); }
  HRESULT OnCreate() override { return log("Create"); }
  HRESULT OnDblClick() override { return log("DblClick"); }
  HRESULT OnDestroy() override { return log("Destroy"); }
  HRESULT OnDeactivate() override { return log("Deactivate"); }
  // The key is logged before any replacement, so the record shows what the control sent, not what
  // the sink handed back.
  HRESULT OnKeyPress(std::int16_t* Key) override {
    log("KeyPress " + std::to_string(*Key));
    // Zero leaves the key alone; any other value is written back through the pointer for the
    // control to use.
    if (replaceKey) *Key = replaceKey;
    return platform::S_OK;
  }
  HRESULT OnPaint() override { return log("Paint"); }
  HRESULT OnMouseDown(std::int32_t Button, std::int32_t Shift, std::int32_t X, std::int32_t Y,
                      std::int32_t ImageX, std::int32_t ImageY) override {
    // Recorded as, for example, "MouseDown 1 0 160 120 10 20": button, shift, widget x and y, then
    // image x and y.
    return log(join("MouseDown", {Button, Shift, X, Y, ImageX, ImageY}));
  }
  HRESULT OnMouseMove(std::int32_t Shift, std::int32_t X, std::int32_t Y, std::int32_t ImageX,
                      std::int32_t ImageY, std::int32_t ImageValue) override {
    return log(join("MouseMove", {Shift, X, Y, ImageX, ImageY, ImageValue}));
  }
  HRESULT OnMouseUp(std::int32_t* Button, std::int32_t* Shift, std::int32_t* X, std::int32_t* Y,
                    std::int32_t ImageX, std::int32_t ImageY) override {
    // The values are logged before they are overwritten, so the record keeps what the control
    // passed in.
    log(join("MouseUp", {*Button, *Shift, *X, *Y, ImageX, ImageY}));
    *Button = *Shift = *X = *Y = 99;  // the control must not use these
    return platform::S_OK;
  }
  HRESULT OnSelectArea(std::int32_t ProLeft, std::int32_t ProTop, std::int32_t ProRight,
                       std::int32_t ProBottom) override {
    return log(join("SelectArea", {ProLeft, ProTop, ProRight, ProBottom}));
  }

  // Events other than Paint, in order.
  std::vector<std::string> calls;
  // Paint is counted instead of listed, so call lists compare the same however often the widget
  // repaints.
  int paints = 0;
  // Zero means OnKeyPress keeps the key it was given.
  std::int16_t replaceKey = 0;

 private:
  // Every handler returns through here, so each event either bumps paints or lands in calls, never
  // both.
  HRESULT log(const std::string& call) {
    if (call == "Paint")
      ++paints;
    else
      calls.push_back(call);
    return platform::S_OK;
  }
  // join("SelectArea", {10, 20, 20, 30}) gives "SelectArea 10 20 20 30".
  static std::string join(const char* name, std::initializer_list<std::int32_t> values) {
    std::string s = name;
    for (std::int32_t v : values) s += " " + std::to_string(v);
    return s;
  }
};

// One step of a scripted mouse sequence on the control's widget (the left button).
enum class Act { Press, Move, Drag, Release, DoubleClick };
struct Step {
  Act act;
  // Widget coordinates, the same ones the control reports as the event's X and Y.
  int x, y;
  Qt::KeyboardModifiers keys = Qt::NoModifier;
};

class SorvaneTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ensureApplication(); }

  // sink, dialogs and opener are declared before messages_ and desktop_, so they are built before
  // the scoped objects that take them and destroyed after them. processEvents lets the resize and
  // show take effect before a test paints or sends events.
  SorvaneTest() : messages_(sink), desktop_(dialogs, opener) {
    sorvane = new TSorvane;
    *control.put() = static_cast<ISorvane*>(sorvane);
    sorvane->widget()->resize(400, 300);
    sorvane->widget()->show();
    QApplication::processEvents();
  }

  // A byte-built file in the scratch folder.
  std::string file(const std::string& name, const Bytes& bytes) {
    return scratch.write(name, bytes);
  }

  std::int32_t loadFile(const std::string& path, std::int32_t displayMode = 0) {
    // 99 is a sentinel: if the control never writes the result, the helper returns 99 rather than
    // a value the control could mean.
    std::int32_t res = 99;
    EXPECT_EQ(
        control->LoadFromFile(QString::fromStdString(path).toStdU16String(), displayMode, &res),
        platform::S_OK);
    return res;
  }

  std::int32_t loadRaw(const Bytes& bytes, int width, int height, int bits, int stored,
                       int byteOrder = 0, int planar = 0, int displayMode = 0) {
    std::int32_t res = 99;
    // The size is passed as a 64-bit count of bytes; the literal 0 before displayMode is the same
    // for every raw load here.
    EXPECT_EQ(control->LoadRawBuff(bytes.data(), static_cast<std::int64_t>(bytes.size()), width,
                                   height, bits, stored, byteOrder, planar, 0, displayMode, &res),
              platform::S_OK);
    return res;
  }

  std::int32_t imageType() {
    std::int32_t v = 99;
    // The HRESULT is not checked; a call that writes nothing shows up as the sentinel 99.
    control->get_ImageType(&v);
    return v;
  }

  // Sends the steps to the widget as Qt delivers them.
  void run(const std::vector<Step>& script) {
    QWidget* w = sorvane->widget();
    for (const Step& s : script) {
      const QPointF at(s.x, s.y);
      // Drag and Move both become MouseMove; they differ only in the buttons held.
      const auto type = s.act == Act::Press         ? QEvent::MouseButtonPress
                        : s.act == Act::Release     ? QEvent::MouseButtonRelease
                        : s.act == Act::DoubleClick ? QEvent::MouseButtonDblClick
                                                    : QEvent::MouseMove;
      // Press, Release and DoubleClick name the left button as the one that changed; a move names
      // none.
      const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
      // A release reports no button held, as Qt does once the button is up; a Drag holds the left
      // button through the move.
      const Qt::MouseButtons held =
          s.act == Act::Drag || s.act == Act::Press || s.act == Act::DoubleClick
              ? Qt::MouseButtons(Qt::LeftButton)
              : Qt::MouseButtons(Qt::NoButton);
      QMouseEvent event(type, at, w->mapToGlobal(at), button, held, s.keys);
      // sendEvent delivers at once, so each step is handled before the next is built and before
      // run returns.
      QApplication::sendEvent(w, &event);
    }
  }

  // The control's widget as it paints.
  QImage screenshot() {
    QImage image(sorvane->widget()->size(), QImage::Format_RGB32);
    // render paints the widget into the image directly, so the capture doesn't depend on a visible
    // window.
    sorvane->widget()->render(&image);
    return image;
  }

  // Public so tests can read the recorded messages and set up dialog answers and opened URLs.
  platform::RecordingMessageSink sink;
  platform::FakeFileDialogs dialogs;
  platform::FakeUrlOpener opener;
  ScratchDir scratch;

 private:
  // Declared after the fakes they hook up, so they are destroyed first.
  platform::ScopedMessageSink messages_;
  platform::ScopedDesktopServices desktop_;

 protected:
  // The raw pointer reaches the widget, controller and geometry; the test drives the control
  // through its interface.
  TSorvane* sorvane = nullptr;
  platform::ComPtr<ISorvane> control;
};

}  // namespace velmora::viewer::testing
