// The process-wide printer printing to PDF, read back with poppler's pdfimages and pdftoppm.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "tool_runner.h"
#include "viewer/widget/viewer_printer.h"

namespace velmora::viewer {
namespace {

namespace fs = std::filesystem;
using test::quoted;
using test::runTool;

// argc and argv are static because QApplication keeps references to them for its whole lifetime;
// the application is built on the first call and shared by every test.
QApplication& app() {
  static int argc = 1;
  static char name[] = "viewer_printer_peer_tests";
  static char* argv[] = {name, nullptr};
  static QApplication application(argc, argv);
  return application;
}

QImage flat(int width, int height, int level) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(level, level, level));
  return image;
}

struct Box {
  // -1 means no matching pixel was found. right and bottom are one past the last matching pixel.
  int left = -1, top = -1, right = -1, bottom = -1;
};

// The box of the pixels of one gray level in a binary PGM page.
Box boxOf(const std::string& pgm, int level, int& width, int& height) {
  std::size_t at = 0;
  std::vector<std::string> fields;
  while (fields.size() < 4) {
    while (std::isspace(static_cast<unsigned char>(pgm[at]))) ++at;
    const std::size_t start = at;
    while (!std::isspace(static_cast<unsigned char>(pgm[at]))) ++at;
    fields.push_back(pgm.substr(start, at - start));
  }
  // One whitespace byte separates the maximum from the pixel data.
  ++at;
  width = std::stoi(fields[1]);
  height = std::stoi(fields[2]);
  Box box;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int v = static_cast<unsigned char>(pgm[at + std::size_t(y) * width + x]);
      if (std::abs(v - level) > 8) continue;
      if (box.left < 0 || x < box.left) box.left = x;
      if (box.top < 0 || y < box.top) box.top = y;
      box.right = std::max(box.right, x + 1);
      box.bottom = std::max(box.bottom, y + 1);
    }
  }
  return box;
}

class ViewerPrinterPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    pdf_ = (dir_ / "job.pdf").string();
    // The variable sends the printer's output to this test's own PDF file; overwrite is 1, so an
    // earlier value is replaced.
    setenv(kPrintToPdfVariable, pdf_.c_str(), 1);
  }
  // Unset so later tests don't inherit the redirect.
  void TearDown() override { unsetenv(kPrintToPdfVariable); }
  velmora::platform::test::TempDir dir_;
  std::string pdf_;
};

TEST_F(ViewerPrinterPeer, JobStateErrors) {
  // The printer is shared by the whole process, so every job this test opens is ended before the
  // test returns.
  ViewerPrinter& printer = ViewerPrinter::instance();
  std::string error;
  // Printing with no job open fails.
  EXPECT_FALSE(printer.printImage(flat(4, 4, 0), 0, 0, 1, 1));
  EXPECT_FALSE(printer.newPage(error));
  EXPECT_EQ(error, kPrinterNotPrinting);
  EXPECT_FALSE(printer.endDoc(error));
  EXPECT_EQ(error, kPrinterNotPrinting);
  ASSERT_TRUE(printer.beginDoc(error)) << error;
  // A second beginDoc inside a job fails and leaves the first job open, which endDoc then closes.
  EXPECT_FALSE(printer.beginDoc(error));
  EXPECT_EQ(error, kPrintingInProgress);
  EXPECT_TRUE(printer.endDoc(error));
  EXPECT_FALSE(printer.printing());
}

TEST_F(ViewerPrinterPeer, PicturesAtTheirFractionsOfThePage) {
  VELMORA_REQUIRE_TOOLS("pdfimages", "pdftoppm");
  ViewerPrinter& printer = ViewerPrinter::instance();
  std::string error;
  ASSERT_TRUE(printer.beginDoc(error)) << error;
  // Page 1: two pictures side by side; page 2: a wide picture on the whole page.
  ASSERT_TRUE(printer.printImage(flat(64, 64, 60), 0, 0, 0.5, 1));
  ASSERT_TRUE(printer.printImage(flat(64, 64, 160), 0.5, 0, 1, 1));
  ASSERT_TRUE(printer.newPage(error)) << error;
  ASSERT_TRUE(printer.printImage(flat(128, 64, 100), 0, 0, 1, 1));
  ASSERT_TRUE(printer.endDoc(error)) << error;

  // Lists every image in the PDF with its page number first.
  const auto list = runTool("pdfimages -list " + test::quoted(pdf_), test::StdErr::Discard);
  ASSERT_EQ(list.exitCode, 0);
  // Header lines, then one line per picture starting with its page number.
  std::vector<int> pages;
  std::size_t at = 0;
  int line = 0;
  while (at < list.out.size()) {
    const std::size_t end = list.out.find('\n', at);
    const std::string text = list.out.substr(at, end - at);
    // The first two lines are the header; std::stoi skips leading spaces and reads the page
    // number.
    if (line++ >= 2 && !text.empty()) pages.push_back(std::stoi(text));
    // With no final newline, end is npos, so substr takes the rest and at moves to the end.
    at = end == std::string::npos ? list.out.size() : end + 1;
  }
  EXPECT_EQ(pages, (std::vector<int>{1, 1, 2})) << list.out;

  struct Expected {
    int page;
    int level;
    double left, top, right, bottom;  // fractions of the page
  };
  const auto page1 =
      runTool("pdftoppm -r 40 -gray -f 1 -l 1 " + test::quoted(pdf_), test::StdErr::Discard);
  const auto page2 =
      runTool("pdftoppm -r 40 -gray -f 2 -l 2 " + test::quoted(pdf_), test::StdErr::Discard);
  ASSERT_EQ(page1.exitCode, 0);
  ASSERT_EQ(page2.exitCode, 0);
  int width = 0;
  int height = 0;
  // This call only reads the page size for aspect; its box is not used.
  boxOf(page1.out, 60, width, height);
  const double aspect = static_cast<double>(height) / width;
  // A square in half the width of a portrait page: the full half width, centred down.
  const double squareTop = (1.0 - 0.5 / aspect) / 2.0;
  // A 2:1 picture on the whole page: the full width, centred down.
  const double wideTop = (1.0 - 0.5 / aspect) / 2.0;
  const Expected expected[] = {
      {1, 60, 0.0, squareTop, 0.5, 1.0 - squareTop},
      {1, 160, 0.5, squareTop, 1.0, 1.0 - squareTop},
      {2, 100, 0.0, wideTop, 1.0, 1.0 - wideTop},
  };
  for (const Expected& e : expected) {
    const Box box = boxOf(e.page == 1 ? page1.out : page2.out, e.level, width, height);
    ASSERT_GT(box.right, 0) << "no picture of level " << e.level << " on page " << e.page;
    // A tolerance of 0.01 of the page allows for rounding at 40 dpi.
    EXPECT_NEAR(double(box.left) / width, e.left, 0.01) << e.level;
    EXPECT_NEAR(double(box.right) / width, e.right, 0.01) << e.level;
    EXPECT_NEAR(double(box.top) / height, e.top, 0.01) << e.level;
    EXPECT_NEAR(double(box.bottom) / height, e.bottom, 0.01) << e.level;
  }
}

}  // namespace
}  // namespace velmora::viewer
