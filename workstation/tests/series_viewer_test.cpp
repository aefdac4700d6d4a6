// The series tree over a host study, images shown through the real viewer control, the window
// drag and the track bars, and a picture of the main window after start-up.
#include <QAction>
#include <QSlider>
#include <QTest>
#include <QTreeWidget>
#include <set>

#include "form_fixture.h"
#include "qt/component_host.h"

namespace velmora::workstation::test {
namespace {

class SeriesViewerTest : public FormFixture {
 protected:
  void SetUp() override {
    addSeries("1.2.3", "1", "1.2.3.1");
    addSeries("1.2.3", "2", "1.2.3.2");
    addSeries("9.9.9", "7", "9.9.9.7");  // another study
    addImage("1.2.3", "1.2.3.1", "1.2.3.1.1", "CT_small.dcm");
    addImage("1.2.3", "1.2.3.2", "1.2.3.2.1", "MR_small.dcm");
    addImage("1.2.3", "1.2.3.2", "1.2.3.2.2", "MR_small_RLE.dcm");
    writeHandOver("StudyUID=1.2.3\r\n");
  }
  ViewWindow viewerWindow() {
    ViewWindow w;
    form->viewer()->GetWindowWidthCenter(&w.width, &w.centre);
    return w;
  }
};

// The window paints before the viewer control is loaded (its panel starts closed); the control
// comes right after the first paint, or at once when something needs it before.
TEST_F(SeriesViewerTest, ViewerControlIsLoadedAfterTheFirstPaint) {
  form = makeForm();
  EXPECT_EQ(form->ui().Sorvane1->controlWidget(), nullptr);
  form->show();
  for (int i = 0; i < 20 && !form->ui().Sorvane1->controlWidget(); ++i) {
    QCoreApplication::processEvents();
    QTest::qWait(10);
  }
  EXPECT_NE(form->ui().Sorvane1->controlWidget(), nullptr);

  auto& f = open();  // never shown: the first image loads it
  EXPECT_EQ(f.ui().Sorvane1->controlWidget(), nullptr);
  QTreeWidget* tree = f.ui().ImageTree;
  tree->setCurrentItem(tree->topLevelItem(0));
  EXPECT_EQ(f.ui().Sorvane1->controlWidget(), nullptr);
  tree->setCurrentItem(tree->topLevelItem(0)->child(0));
  ASSERT_NE(f.ui().Sorvane1->controlWidget(), nullptr);
  std::int32_t width = 0;
  f.viewer()->get_ImageWidth(&width);
  EXPECT_GT(width, 0);
}

// The image panel starts closed: at the first show its series tree is read once the window has
// been painted, or at once when the panel is opened before that.
TEST_F(SeriesViewerTest, ClosedImagePanelIsFilledAfterTheFirstPaintOrWhenOpened) {
  struct FirstPaint : QObject {
    QTreeWidget* tree = nullptr;
    int seriesAtPaint = -1;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint && seriesAtPaint < 0)
        seriesAtPaint = tree->topLevelItemCount();
      return QObject::eventFilter(watched, event);
    }
  } probe;
  form = makeForm();
  probe.tree = form->ui().ImageTree;
  form->installEventFilter(&probe);
  form->show();
  for (int i = 0; i < 50 && (probe.seriesAtPaint < 0 || probe.tree->topLevelItemCount() == 0); ++i)
    QTest::qWait(10);
  form->removeEventFilter(&probe);
  EXPECT_EQ(probe.seriesAtPaint, 0);
  EXPECT_EQ(form->ui().ImageTree->topLevelItemCount(), 2);

  form = makeForm();
  form->show();
  form->ui().showHideLeftPanel->trigger();  // before any event is handled
  EXPECT_EQ(form->ui().ImageTree->topLevelItemCount(), 2);
  QTest::qWait(20);
  EXPECT_EQ(form->ui().ImageTree->topLevelItemCount(), 2);
}

TEST_F(SeriesViewerTest, TreeListsSeriesAndImagesAndShowsTheChosenImage) {
  auto& f = open();
  QTreeWidget* tree = f.ui().ImageTree;
  ASSERT_TRUE(f.viewer());
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "序列:1");
  EXPECT_EQ(tree->topLevelItem(1)->text(0), "序列:2");
  tree->setCurrentItem(tree->topLevelItem(1));
  ASSERT_EQ(tree->topLevelItem(1)->childCount(), 2);
  EXPECT_EQ(tree->topLevelItem(1)->child(1)->text(0), "图像:1.2.3.2.2");
  // The full UID shows as a tooltip, where a narrow tree cuts the text short.
  EXPECT_EQ(tree->topLevelItem(1)->toolTip(0), "1.2.3.2");
  EXPECT_EQ(tree->topLevelItem(1)->child(1)->toolTip(0), "1.2.3.2.2");
  tree->setCurrentItem(tree->topLevelItem(0));
  tree->setCurrentItem(tree->topLevelItem(1));
  EXPECT_EQ(tree->topLevelItem(1)->childCount(), 2);  // listed afresh, no duplicates

  tree->setCurrentItem(tree->topLevelItem(1)->child(0));
  std::int32_t width = 0;
  f.viewer()->get_ImageWidth(&width);
  EXPECT_EQ(width, 64);  // MR_small
  const ViewWindow shown = viewerWindow();
  EXPECT_GT(shown.width, 0);
  EXPECT_EQ(f.ui().TrackBar1->value(), trackBarPosition(shown.width, 0, 9096));
  EXPECT_EQ(f.ui().TrackBar2->value(), trackBarPosition(shown.centre, -32767, 32767));

  // The track bars now drive the viewer.
  f.ui().TrackBar1->setValue(300);
  f.ui().TrackBar2->setValue(-20);
  EXPECT_DOUBLE_EQ(viewerWindow().width, 300);
  EXPECT_DOUBLE_EQ(viewerWindow().centre, -20);

  tree->setCurrentItem(tree->topLevelItem(0));
  tree->setCurrentItem(tree->topLevelItem(0)->child(0));
  f.viewer()->get_ImageWidth(&width);
  EXPECT_EQ(width, 128);  // CT_small
}

TEST_F(SeriesViewerTest, UnsafeOrMissingImagesAreNotLoaded) {
  addImage("1.2.3", "1.2.3.1", "..", nullptr);
  addImage("1.2.3", "1.2.3.1", "1.2.3.1.404", nullptr);
  std::filesystem::create_directories(folder.dir / "RepImg" / "dcm" / "1.2.3");
  std::filesystem::copy_file(std::string(kSamples) + "CT_small.dcm",
                             folder.dir / "RepImg" / "dcm" / "1.2.3" / "...dcm");
  auto& f = open();
  QTreeWidget* tree = f.ui().ImageTree;
  tree->setCurrentItem(tree->topLevelItem(0));
  ASSERT_EQ(tree->topLevelItem(0)->childCount(), 3);
  for (int i : {1, 2}) {
    tree->setCurrentItem(tree->topLevelItem(0)->child(i));
    std::int32_t width = -1;
    f.viewer()->get_ImageWidth(&width);
    EXPECT_EQ(width, 0) << i;
  }
}

TEST_F(SeriesViewerTest, RightButtonDragChangesTheWindow) {
  auto& f = open();
  QTreeWidget* tree = f.ui().ImageTree;
  tree->setCurrentItem(tree->topLevelItem(0));
  tree->setCurrentItem(tree->topLevelItem(0)->child(0));
  const ViewWindow start = viewerWindow();
  f.Sorvane1MouseDown(kRightButton, 50, 50);
  f.Sorvane1MouseMove(150, 50);  // 100 px right: the centre rises by 64, not 300
  EXPECT_NEAR(viewerWindow().centre, start.centre + 64, 0.01);
  f.Sorvane1MouseMove(150, 51);
  EXPECT_NEAR(viewerWindow().width, start.width + 3, 0.01);
  f.Sorvane1MouseMove(150, -1000);
  f.Sorvane1MouseMove(150, -2000);
  for (int i = 0; i < 200; ++i) f.Sorvane1MouseMove(150, -3000 - 100 * i);
  EXPECT_DOUBLE_EQ(viewerWindow().width, 10.0);
  f.Sorvane1MouseUp(kRightButton);
  EXPECT_EQ(f.ui().TrackBar1->value(), 10);
  f.Sorvane1MouseMove(0, 0);  // no longer dragging
  EXPECT_DOUBLE_EQ(viewerWindow().width, 10.0);

  // A left press never changes the window; it starts the drag onto the slots.
  f.Sorvane1MouseDown(kLeftButton, 10, 10);
  f.Sorvane1MouseMove(90, 90);
  EXPECT_DOUBLE_EQ(viewerWindow().width, 10.0);
  EXPECT_EQ(viewerDrags, 1);
}

TEST_F(SeriesViewerTest, WideWindowShowsTheBarAtItsMaximum) {
  auto& f = open();
  QTreeWidget* tree = f.ui().ImageTree;
  tree->setCurrentItem(tree->topLevelItem(0));
  tree->setCurrentItem(tree->topLevelItem(0)->child(0));
  f.viewer()->SetWindowWidthCenter(12000.0f, 40.0f);
  f.Sorvane1MouseUp(kLeftButton);
  EXPECT_EQ(f.ui().TrackBar1->value(), 9096);
  EXPECT_DOUBLE_EQ(viewerWindow().width, 12000.0);
}

TEST_F(SeriesViewerTest, MainWindowPictureAfterStartUp) {
  auto& f = open();
  f.resize(1145, 773);
  f.show();
  f.ui().showHideLeftPanel->trigger();
  QTreeWidget* tree = f.ui().ImageTree;
  tree->setCurrentItem(tree->topLevelItem(0));
  tree->setCurrentItem(tree->topLevelItem(0)->child(0));
  QApplication::processEvents();
  const QImage window = f.grab().toImage();
  EXPECT_GE(window.width(), 1145);
  EXPECT_GE(window.height(), 773);
  const QImage viewer =
      f.ui().Sorvane1->controlWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(viewer.isNull());
  // The CT slice is drawn: many grey levels, not one fill colour.
  std::set<QRgb> colours;
  for (int y = 0; y < viewer.height(); y += 3)
    for (int x = 0; x < viewer.width(); x += 3) colours.insert(viewer.pixel(x, y));
  EXPECT_GT(colours.size(), 50u);
  // The viewer sits inside the window's picture.
  const QPoint at =
      f.ui().Sorvane1->controlWidget()->mapTo(&f, QPoint(viewer.width() / 2, viewer.height() / 2));
  EXPECT_EQ(window.pixel(at), f.ui().Sorvane1->controlWidget()->grab().toImage().pixel(
                                  viewer.width() / 2, viewer.height() / 2));
}

}  // namespace
}  // namespace velmora::workstation::test
