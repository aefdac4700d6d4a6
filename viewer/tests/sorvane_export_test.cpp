// The export, filter, palette, frame and printing members through the control's interface.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "sorvane_fixture.h"
#include "tool_runner.h"
#include "viewer/component/sorvane_picture.h"
#include "viewer/core/bmp_file.h"
#include "viewer/core/tool_owner.h"
#include "viewer/widget/viewer_printer.h"

namespace velmora::viewer::testing {
namespace {

using i32 = std::int32_t;

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty vector, so a
// later ReadBmp on it has nothing to parse.
std::vector<std::uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds width*height little-endian 16-bit samples, low byte first, each (i*37) mod (top+1), so
// every value lies in 0..top. With top 4000: sample 0 is 0, sample 1 is 37, and sample 109 gives
// 4033 mod 4001 = 32.
Bytes ramp16(int width, int height, int top) {
  Bytes b;
  for (int i = 0; i < width * height; ++i) {
    const int v = (i * 37) % (top + 1);
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  return b;
}

// Builds count bytes of i*13+seed, cut to 8 bits. With seed 1 the bytes run 1, 14, 27, and so on;
// i=20 gives 261, which wraps to 5.
Bytes bytes8(int count, std::uint8_t seed) {
  Bytes b;
  for (int i = 0; i < count; ++i) b.push_back(static_cast<std::uint8_t>(i * 13 + seed));
  return b;
}

// Draws one white square at image point (2, 2) onto whatever paint box it is given.
class SquareOwner final : public ToolOwner {
 public:
  void mouse(const ToolView&, int, const ToolEvent&, const TGlbParam*) override {}
  bool IsDrawing() const override { return false; }
  // Maps image point (2, 2) to paint-box pixels with ViewLeft + (2 - OriginX) * Zoom, and the same
  // for y. At zoom 1 with origin 0 the 3 x 3 square covers view offsets 2..4, which is why the
  // test reads offset 3. A call with no paint box draws nothing.
  void DrawShapes(const ToolView& v) override {
    if (!v.PaintBox) return;
    const int x = static_cast<int>(v.ViewLeft + (2 - v.OriginX) * v.Zoom);
    const int y = static_cast<int>(v.ViewTop + (2 - v.OriginY) * v.Zoom);
    for (int dy = 0; dy < 3; ++dy)
      for (int dx = 0; dx < 3; ++dx)
        v.PaintBox->image().setPixel(x + dx, y + dy, qRgb(255, 255, 255));
  }
  void transform(ShapeTransform, const TGlbParam&) override {}
  void reset() override {}
  void LoadCalibration(const dicom::TDcmDataSet*) override {}
};

class SorvaneExportTest : public SorvaneTest {
 protected:
  // Places every output file in the fixture's scratch directory.
  std::string path(const std::string& name) { return scratch.path(name); }
  // The control's file members take UTF-16 paths, so the scratch path is converted through
  // QString.
  std::u16string wide(const std::string& name) {
    return QString::fromStdString(path(name)).toStdU16String();
  }
};

TEST_F(SorvaneExportTest, SaveAsBmpOfTheFrameAndOfTheView) {
  // 99 is a value the control never returns, so each check shows that res was written.
  i32 res = 99;
  // With nothing loaded, the call still returns S_OK; the failure shows only as -1 in res, and no
  // file is created.
  ASSERT_EQ(control->SaveAsBmp(wide("none.bmp"), true, &res), platform::S_OK);
  EXPECT_EQ(res, -1);
  EXPECT_FALSE(std::filesystem::exists(path("none.bmp")));

  ASSERT_EQ(loadRaw(ramp16(64, 32, 4000), 64, 32, 16, 12), 1);
  // Width 2000 around centre 1000 spans 0..2000, while the ramp reaches 4000, so both ends of the
  // gray scale occur.
  control->SetWindowWidthCenter(2000, 1000);
  ASSERT_EQ(control->SaveAsBmp(wide("frame.bmp"), true, &res), platform::S_OK);
  EXPECT_EQ(res, 0);
  std::optional<BmpImage> frame = ReadBmp(readFile(path("frame.bmp")));
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 64);
  EXPECT_EQ(frame->height, 32);
  EXPECT_EQ(frame->bitsPerPixel, 8);
  EXPECT_EQ(frame->pixels[0], 0);  // stored 0 is far below the window

  // false exports the whole view, whose size is the control's 400 x 300, not the frame's 64 x 32.
  ASSERT_EQ(control->SaveAsBmp(wide("view.bmp"), false, &res), platform::S_OK);
  EXPECT_EQ(res, 0);
  std::optional<BmpImage> view = ReadBmp(readFile(path("view.bmp")));
  ASSERT_TRUE(view);
  EXPECT_EQ(view->width, 400);
  EXPECT_EQ(view->height, 300);
  // The view shows the frame at zoom 1 in the middle: the same gray levels as the frame's file.
  const ViewGeometry& g = sorvane->geometry();
  // Samples every 7th row and every 9th column of the frame and compares them with the same points
  // offset by the view's top-left.
  for (int y = 0; y < 32; y += 7)
    for (int x = 0; x < 64; x += 9)
      EXPECT_EQ(view->pixels[std::size_t(g.ViewTop + y) * 400 + g.ViewLeft + x],
                frame->pixels[std::size_t(y) * 64 + x]);
  // A path that cannot be written: -1.
  ASSERT_EQ(control->SaveAsBmp(wide("no/such/dir.bmp"), true, &res), platform::S_OK);
  EXPECT_EQ(res, -1);
}

TEST_F(SorvaneExportTest, ShapesGoIntoTheExportedViewOnly) {
  // A 16 x 16 image of zeros, so any 255 in an export can only come from the drawn square.
  ASSERT_EQ(loadRaw(Bytes(16 * 16, 0), 16, 16, 8, 8), 1);
  SquareOwner owner;
  // The owner is attached for both exports and detached at once, because it is a local and must
  // not be reached after the test returns.
  sorvane->controller().attachToolOwner(&owner);
  i32 res = 99;
  ASSERT_EQ(control->SaveAsBmp(wide("view.bmp"), false, &res), platform::S_OK);
  ASSERT_EQ(control->SaveAsBmp(wide("frame.bmp"), true, &res), platform::S_OK);
  sorvane->controller().attachToolOwner(nullptr);
  const ViewGeometry& g = sorvane->geometry();
  std::optional<BmpImage> view = ReadBmp(readFile(path("view.bmp")));
  ASSERT_TRUE(view);
  // View offset (3, 3) lies inside the square drawn at offsets 2..4.
  EXPECT_EQ(view->pixels[std::size_t(g.ViewTop + 3) * 400 + g.ViewLeft + 3], 255);
  // Offset (8, 8) lies outside the square and shows stored 0 as gray level 2.
  EXPECT_EQ(view->pixels[std::size_t(g.ViewTop + 8) * 400 + g.ViewLeft + 8], 2);
  std::optional<BmpImage> frame = ReadBmp(readFile(path("frame.bmp")));
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->pixels[3 * 16 + 3], 2) << "the frame alone, stored 0 through the byte window";
  // The screen bitmap kept no shape.
  EXPECT_EQ(
      sorvane->screenBitmap()
          .bytes()[std::size_t(g.ViewTop + 3) * sorvane->screenBitmap().stride() + g.ViewLeft + 3],
      2);
}

TEST_F(SorvaneExportTest, SaveAsBmpDialogSuggestsBmp) {
  i32 res = 99;
  ASSERT_EQ(loadRaw(bytes8(16 * 8, 1), 16, 8, 8, 8), 1);
  // A scripted cancel: the dialog returns no path, so res is -1.
  dialogs.scriptAnswer(std::nullopt);
  ASSERT_EQ(control->SaveAsBmpDialog(true, &res), platform::S_OK);
  EXPECT_EQ(res, -1);
  // The picked name has no extension; the check below expects the control to save it as
  // picked.bmp.
  dialogs.scriptAnswer(path("picked"));
  ASSERT_EQ(control->SaveAsBmpDialog(true, &res), platform::S_OK);
  EXPECT_EQ(res, 0);
  EXPECT_TRUE(std::filesystem::exists(path("picked.bmp")));
  // Checks the filter text that the last dialog request carried.
  EXPECT_EQ(dialogs.requests().back().options.filter, "BMP文件(*.bmp);;所有文件(*.*)");
}

TEST_F(SorvaneExportTest, SaveImageAsFormats) {
  i32 res = 99;
  const Bytes first = bytes8(256 * 256, 3);
  ASSERT_EQ(loadRaw(first, 256, 256, 8, 8), 1);
  // Creates the data set that the frame appending below writes into.
  ASSERT_EQ(control->CreateDcmDataSet(), platform::S_OK);
  // Appending: the layout 1, two frames, the count as "2 ", the second frame shown.
  const Bytes second = bytes8(256 * 256, 77);
  ASSERT_EQ(control->AddNewFrameFromRawBuff(second.data(), std::int64_t(second.size()), 256, 256, 8,
                                            8, 0, Variant{}, 0, &res),
            platform::S_OK);
  EXPECT_EQ(res, 1);
  i32 now = 0;
  control->GetNowFrameNum(&now);
  EXPECT_EQ(now, 2);
  i32 frames = 0;
  // 0x00280008 is the DICOM Number of Frames element, read back as an integer.
  control->GetValueAsInt(0x00280008, &frames);
  EXPECT_EQ(frames, 2);
  // Width 255: refused.
  ASSERT_EQ(control->AddNewFrameFromRawBuff(second.data(), std::int64_t(second.size()), 255, 256, 8,
                                            8, 0, Variant{}, 0, &res),
            platform::S_OK);
  EXPECT_EQ(res, -1);

  // Format code 10 writes the shown frame's bytes unchanged, so the file equals the second buffer.
  ASSERT_EQ(control->SaveImageAs(wide("f.raw"), 10, 0, &res), platform::S_OK);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(readFile(path("f.raw")), std::vector<std::uint8_t>(second.begin(), second.end()));
  // Format code 3 with this name gives -1.
  ASSERT_EQ(control->SaveImageAs(wide("f.x"), 3, 0, &res), platform::S_OK);
  EXPECT_EQ(res, -1);
  // BMP of the stored values: the window does not matter.
  control->SetWindowWidthCenter(10, 5);
  ASSERT_EQ(control->SaveImageAs(wide("a.bmp"), 1, 0, &res), platform::S_OK);
  control->SetWindowWidthCenter(256, 127);
  ASSERT_EQ(control->SaveImageAs(wide("b.bmp"), 1, 0, &res), platform::S_OK);
  EXPECT_EQ(readFile(path("a.bmp")), readFile(path("b.bmp")));
  // Code 2 with quality 90; a JPEG stream begins with the byte 0xFF.
  ASSERT_EQ(control->SaveImageAs(wide("f.jpg"), 2, 90, &res), platform::S_OK);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(readFile(path("f.jpg")).at(0), 0xFF);
}

TEST_F(SorvaneExportTest, FiltersHistogramAndBalance) {
  i32 res = 99;
  // 4 x 4 of 7: the whole image in cell 7.
  ASSERT_EQ(loadRaw(Bytes(16, 7), 4, 4, 8, 8), 1);
  // The table is filled with 5 beforehand, so a 0 in cell 6 afterwards shows that the control
  // overwrote the cells.
  Variant table = std::vector<std::int32_t>(256, 5);
  i32 total = 0;
  bool isSigned = true;
  // The corners (0, 0) and (3, 3) are inclusive, so all 16 pixels are counted.
  ASSERT_EQ(control->GetHistoGram(0, 0, 3, 3, &table, 1, 256, &total, &isSigned, &res),
            platform::S_OK);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(std::get<std::vector<std::int32_t>>(table)[7], 16);
  EXPECT_EQ(std::get<std::vector<std::int32_t>>(table)[6], 0);
  EXPECT_EQ(total, 16);
  EXPECT_FALSE(isSigned);
  // A Variant holding a plain integer instead of an array is refused.
  Variant notArray = std::int32_t{3};
  ASSERT_EQ(control->GetHistoGram(0, 0, 3, 3, &notArray, 1, 256, &total, &isSigned, &res),
            platform::S_OK);
  EXPECT_EQ(res, -1);

  i32 lo = 0, hi = 0;
  // Left 3 exceeds right 1, so no pixel is visited, and lo and hi keep their starting values 255
  // and 0.
  ASSERT_EQ(control->GetAreaMinMax(3, 0, 1, 3, &lo, &hi, &res), platform::S_OK);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(lo, 255);  // right left of left: nothing visited
  EXPECT_EQ(hi, 0);
  // Balancing over a uniform area of 7 gives width 0 around centre 7.
  ASSERT_EQ(control->SelectBalance(0, 0, 3, 3, &res), platform::S_OK);
  double width = -1, centre = -1;
  control->GetWindowWidthCenter(&width, &centre);
  EXPECT_EQ(width, 0.0);
  EXPECT_EQ(centre, 7.0);

  // Sharpen through the control changes the stored values.
  Bytes spot(9, 100);
  spot[4] = 200;
  ASSERT_EQ(loadRaw(spot, 3, 3, 8, 8), 1);
  // Sharpening raises the centre above 200, and it lands at the 8-bit top of 255.
  ASSERT_EQ(control->Sharpen(0, 0, 2, 2, 2, &res), platform::S_OK);
  EXPECT_EQ(res, 0);
  std::intptr_t pixels = 0;
  control->GetPixeldataPointer(&pixels);
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(pixels)[4], 255);
  // Median over the same area with these arguments gives -1.
  ASSERT_EQ(control->Median(0, 0, 2, 2, 3, 1, &res), platform::S_OK);
  EXPECT_EQ(res, -1);
  ASSERT_EQ(control->Smooth(0, 0, 2, 2, 1, &res), platform::S_OK);
  EXPECT_EQ(res, 0);
}

TEST_F(SorvaneExportTest, PseudoColourAndTablePalettes) {
  i32 res = 99;
  Bytes ramp;
  // A ramp that repeats 0..255 across the 64 x 64 image, so every palette entry is on screen.
  for (int i = 0; i < 64 * 64; ++i) ramp.push_back(static_cast<std::uint8_t>(i % 256));
  ASSERT_EQ(loadRaw(ramp, 64, 64, 8, 8), 1);
  // Pseudo-colour 6 is refused.
  ASSERT_EQ(control->SetPseudoColor(6, &res), platform::S_OK);
  EXPECT_EQ(res, -1);
  // The gray palette is kept so the next check can show that a change took effect.
  const Palette before = sorvane->palette();
  ASSERT_EQ(control->SetPseudoColor(3, &res), platform::S_OK);
  EXPECT_EQ(res, 0);
  EXPECT_NE(sorvane->palette(), before);
  const QImage shot = screenshot();
  bool coloured = false;
  // Scans for a pixel whose channels differ; the inner break and the outer condition stop at the
  // first one.
  for (int y = 0; y < shot.height() && !coloured; ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QRgb p = shot.pixel(x, y);
      if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p)) {
        coloured = true;
        break;
      }
    }
  EXPECT_TRUE(coloured);
  const Palette hot = sorvane->palette();
  const Variant r = std::vector<std::int32_t>(11, 200);
  // A green argument that is no array is refused, and the palette stays the hot one.
  ASSERT_EQ(control->PaletteSet(false, r, Variant{std::int32_t{1}}, r, &res), platform::S_OK);
  EXPECT_EQ(res, -1);
  EXPECT_EQ(sorvane->palette(), hot);
  // Three 11-entry arrays replace entries 0..10. The entries past them then read as gray, so entry
  // 11 is {11, 11, 11}.
  ASSERT_EQ(control->PaletteSet(false, r, r, r, &res), platform::S_OK);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(sorvane->palette()[10], (PaletteEntry{200, 200, 200}));
  EXPECT_EQ(sorvane->palette()[11], (PaletteEntry{11, 11, 11}));
  // true restores the gray palette and ignores the three arrays.
  ASSERT_EQ(control->PaletteSet(true, Variant{}, Variant{}, Variant{}, &res), platform::S_OK);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(sorvane->palette(), grayPalette());
}

TEST_F(SorvaneExportTest, DibBuffersAndPictures) {
  i32 res = 99;
  // 16-bit DIB: a gray image whose window spans 0 to 65536.
  const Bytes dib16 = ramp16(6, 4, 60000);
  ASSERT_EQ(control->LoadDIBBuff(dib16.data(), std::int64_t(dib16.size()), 6, 4, 16, 16, true, 0, 0,
                                 &res),
            platform::S_OK);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(imageType(), 12);
  double width = 0, centre = 0;
  control->GetWindowWidthCenter(&width, &centre);
  // The window spans the full 16-bit range: width 65536 centred at 32768.
  EXPECT_EQ(width, 65536.0);
  EXPECT_EQ(centre, 32768.0);
  // 32 bits per pixel: refused, the image stays.
  ASSERT_EQ(
      control->LoadDIBBuff(dib16.data(), std::int64_t(dib16.size()), 6, 4, 32, 8, true, 0, 0, &res),
      platform::S_OK);
  EXPECT_EQ(res, -1);
  EXPECT_EQ(imageType(), 12);
  // A buffer shorter than the rows it claims: refused.
  ASSERT_EQ(control->LoadDIBBuff(dib16.data(), 10, 6, 4, 16, 16, true, 0, 0, &res), platform::S_OK);
  EXPECT_EQ(res, -1);

  // A 24-bit image's picture given to another control: an RGB image.
  const Bytes rgb = bytes8(5 * 3 * 3, 9);
  // A 24-bit load returns 2, where the 8-bit loads above return 1.
  ASSERT_EQ(loadRaw(rgb, 5, 3, 24, 8), 2);
  platform::ComPtr<platform::IUnknown> picture;
  ASSERT_EQ(control->GetPicture(reinterpret_cast<platform::IUnknown**>(picture.put())),
            platform::S_OK);
  ASSERT_TRUE(picture);
  TSorvane* other = new TSorvane;
  platform::ComPtr<ISorvane> second;
  *second.put() = static_cast<ISorvane*>(other);
  // The second control is given a size of its own before it receives the picture.
  other->widget()->resize(200, 100);
  ASSERT_EQ(second->SetPicture(picture.get(), 0, &res), platform::S_OK);
  EXPECT_EQ(res, 0);
  i32 type = 0;
  second->get_ImageType(&type);
  EXPECT_EQ(type, 1);
  std::intptr_t pixels = 0;
  second->GetPixeldataPointer(&pixels);
  // The pixels arrive byte for byte in the order they were loaded.
  EXPECT_TRUE(std::equal(rgb.begin(), rgb.end(), reinterpret_cast<const std::uint8_t*>(pixels)));
  // No picture, or a picture that is no bitmap: no image.
  ASSERT_EQ(second->SetPicture(nullptr, 0, &res), platform::S_OK);
  EXPECT_EQ(res, -1);
  second->get_ImageType(&type);
  EXPECT_EQ(type, -1);
  platform::ComPtr<ISorvanePicture> junk;
  *junk.put() = createPictureFromBmp({'B', 'M', 1, 2, 3});
  ASSERT_EQ(second->SetPicture(junk.get(), 0, &res), platform::S_OK);
  EXPECT_EQ(res, -1);
  // Without an image GetPicture hands out nothing.
  platform::ComPtr<platform::IUnknown> none;
  ASSERT_EQ(second->GetPicture(reinterpret_cast<platform::IUnknown**>(none.put())), platform::S_OK);
  EXPECT_FALSE(none);
}

TEST_F(SorvaneExportTest, PrintingTwoControlsOnOnePage) {
  // Needs the pdfimages tool to inspect the printed file.
  VELMORA_REQUIRE_TOOLS("pdfimages");
  const std::string pdf = path("job.pdf");
  // The variable sends the print job to a PDF file at this path.
  setenv(kPrintToPdfVariable, pdf.c_str(), 1);
  i32 res = 99;
  ASSERT_EQ(loadRaw(bytes8(64 * 64, 1), 64, 64, 8, 8), 1);
  // Before PrintBeginDoc nothing can print, and page and end calls fail too.
  ASSERT_EQ(control->PrintImage(0, 0, 1, 1, true, &res), platform::S_OK);
  EXPECT_EQ(res, -1) << "no job open";
  EXPECT_NE(control->PrintNewPage(), platform::S_OK);
  EXPECT_NE(control->PrintEndDoc(), platform::S_OK);

  TSorvane* other = new TSorvane;
  platform::ComPtr<ISorvane> second;
  *second.put() = static_cast<ISorvane*>(other);
  other->widget()->resize(200, 100);
  const Bytes rgb = bytes8(32 * 16 * 3, 5);
  ASSERT_EQ(
      second->LoadRawBuff(rgb.data(), std::int64_t(rgb.size()), 32, 16, 24, 8, 0, 0, 0, 0, &res),
      platform::S_OK);

  ASSERT_EQ(control->PrintBeginDoc(), platform::S_OK);
  // Only one job exists per process. The second control cannot open its own, yet below it prints
  // into, starts a page in and ends the job that the first control opened.
  EXPECT_NE(second->PrintBeginDoc(), platform::S_OK) << "one job for the process";
  // The first control fills the left half of page 1 and the second the right half.
  ASSERT_EQ(control->PrintImage(0, 0, 0.5, 1, true, &res), platform::S_OK);
  EXPECT_EQ(res, 0);
  ASSERT_EQ(second->PrintImage(0.5, 0, 1, 1, true, &res), platform::S_OK);
  EXPECT_EQ(res, 0);
  ASSERT_EQ(second->PrintNewPage(), platform::S_OK);
  // false prints the view, not the frame, on page 2.
  ASSERT_EQ(control->PrintImage(0, 0, 1, 1, false, &res), platform::S_OK);
  EXPECT_EQ(res, 0);
  ASSERT_EQ(second->PrintEndDoc(), platform::S_OK);
  unsetenv(kPrintToPdfVariable);

  const auto list = test::runTool("pdfimages -list " + test::quoted(pdf), test::StdErr::Discard);
  ASSERT_EQ(list.exitCode, 0);
  std::vector<std::string> rows;
  std::size_t at = 0;
  // Splits the listing into lines. A last line without a newline is still taken, because find
  // returns npos there.
  while (at < list.out.size()) {
    const std::size_t end = list.out.find('\n', at);
    rows.push_back(list.out.substr(at, end - at));
    at = end == std::string::npos ? list.out.size() : end + 1;
  }
  ASSERT_EQ(rows.size(), 5u) << list.out;  // two header lines, three pictures
  // stoi reads the leading page column: pages 1, 1 and 2.
  EXPECT_EQ(std::stoi(rows[2]), 1);
  EXPECT_EQ(std::stoi(rows[3]), 1);
  EXPECT_EQ(std::stoi(rows[4]), 2);
  // The view printed on page 2 has the control's size.
  EXPECT_NE(rows[4].find(" 400 "), std::string::npos) << rows[4];
  EXPECT_NE(rows[4].find(" 300 "), std::string::npos) << rows[4];
}

TEST_F(SorvaneExportTest, PrintedViewCarriesTheOverlayTextWhereTheScreenShowsIt) {
  VELMORA_REQUIRE_TOOLS("pdfimages");
  ImageSpec s;
  s.rows = 200;
  s.columns = 300;
  s.modality = "CT";
  Bytes pixels;
  // Each row is a gradient i % 300 / 2, running 0..149.
  for (int i = 0; i < 300 * 200; ++i) pixels.push_back(static_cast<std::uint8_t>(i % 300 / 2));
  ASSERT_EQ(loadFile(file("ct.dcm", nativeFile(Enc::ExplicitLE, s, pixels))), 0);
  const QImage on = screenshot();
  // Screenshots with and without the overlay text; the text is switched back on before printing.
  control->ScreenTextOn(false);
  const QImage off = screenshot();
  control->ScreenTextOn(true);

  const std::string pdf = path("view.pdf");
  setenv(kPrintToPdfVariable, pdf.c_str(), 1);
  i32 res = 99;
  ASSERT_EQ(control->PrintBeginDoc(), platform::S_OK);
  ASSERT_EQ(control->PrintImage(0, 0, 1, 1, false, &res), platform::S_OK);
  EXPECT_EQ(res, 0);
  ASSERT_EQ(control->PrintEndDoc(), platform::S_OK);
  unsetenv(kPrintToPdfVariable);
  // Extracts the page's images as PNG files that start with printed; the only one is
  // printed-000.png.
  const auto run =
      test::runTool("pdfimages -png " + test::quoted(pdf) + " " + test::quoted(path("printed")),
                    test::StdErr::Discard);
  ASSERT_EQ(run.exitCode, 0);
  const QImage printed =
      QImage(QString::fromStdString(path("printed-000.png"))).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(printed.size(), on.size());
  // Over the pixels the text covers, the printed picture is the screen, not the plain view.
  double toScreen = 0, toPlain = 0;
  int text = 0;
  // Skips a 3-pixel border, which is not part of the view picture.
  for (int y = 3; y < on.height() - 3; ++y)
    for (int x = 3; x < on.width() - 3; ++x) {
      // Only pixels that the overlay text changes on screen are compared.
      if (on.pixel(x, y) == off.pixel(x, y)) continue;
      ++text;
      toScreen += std::abs(qGray(printed.pixel(x, y)) - qGray(on.pixel(x, y)));
      toPlain += std::abs(qGray(printed.pixel(x, y)) - qGray(off.pixel(x, y)));
    }
  ASSERT_GT(text, 500);
  // Over the text, the printed picture must be at least four times nearer the screen than the view
  // without text.
  EXPECT_LT(toScreen * 4, toPlain);
}

}  // namespace
}  // namespace velmora::viewer::testing
