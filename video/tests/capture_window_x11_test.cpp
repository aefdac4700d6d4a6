// The capture window on a real X server (Xvfb with openbox): wholly on the screen, at the
// screen's default size and on 800 x 600.
#include <QApplication>
#include <QScreen>
#include <QTest>

#include "fake_grabber.h"
#include "qt_test_app.h"
#include "video_test_support.h"
#include "widget/capture_environment.h"
#include "widget/kelv_library.h"
#include "widget/trimora_library.h"
#include "widget/video_cap_form.h"
#include "x_display.h"

namespace velmora::video {
namespace {

TEST(CaptureWindowOnScreen, FitsTheAvailableScreen) {
  VELMORA_REQUIRE_X_DISPLAY();
  velmora::test::qtApp();
  test::TempDir dir;
  test::writeBytes(dir / "config.xml",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n  <ImageCut top=\"0\" "
                   "left=\"0\" width=\"640\" height=\"480\"/>\n</config>\n");
  TrimoraLibrary trimora;
  KelvLibrary kelv{trimora};
  kelv.init(dir.str() + "/", platform::kNoWindow, platform::kNoWindow);
  CaptureEnvironment env;
  env.grabber = std::make_unique<test::FakeGrabber>();
  env.beeper = std::make_unique<RecordingBeeper>();
  env.programFolder = dir.str();
  TVideoCapForm form(kelv.state(), env, trimora);
  form.FormShow();
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QTest::qWait(500);
  const QRect screen = form.screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(form.frameGeometry()))
      << form.frameGeometry().width() << "x" << form.frameGeometry().height() << "+"
      << form.frameGeometry().x() << "+" << form.frameGeometry().y() << " on " << screen.width()
      << "x" << screen.height();
  // The control column's last control is reached by scrolling when the column does not fit.
  auto* column = form.findChild<QScrollArea*>("controlScroll");
  ASSERT_TRUE(column);
  column->ensureWidgetVisible(form.ProgressBar);
  QTest::qWait(100);
  EXPECT_FALSE(form.ProgressBar->visibleRegion().isEmpty());
  column->ensureWidgetVisible(form.ScomPortLst);
  QTest::qWait(100);
  EXPECT_FALSE(form.ScomPortLst->visibleRegion().isEmpty());
  form.close();
}

}  // namespace
}  // namespace velmora::video
