// Members of printing from the viewer, over the process-wide printer.
#include <stdexcept>

#include "viewer/component/tsorvane.h"
#include "viewer/widget/view_export.h"
#include "viewer/widget/viewer_printer.h"

namespace velmora::viewer {

namespace {

// The printer object's error becomes the member's COM error.
void raiseUnless(bool ok, const std::string& error) {
  // Printer calls report by a bool and an error text. A false result throws with that text, which
  // guarded turns into the member's COM error.
  if (!ok) throw std::runtime_error(error);
}

}  // namespace

HRESULT TSorvane::PrintImage(double LeftInPageWidth, double TopInPageHeight,
                             double RightInPageWidth, double BottomInPageHeight, bool IsMem,
                             i32* Res) {
  return guarded(Res, [&] {
    // Without an image, nothing is sent to the printer and Res reports the failure.
    if (!controller_->hasImage()) return ViewerResult::failed("no image");
    // IsMem prints the rendered frame; otherwise the composed view is printed.
    const QImage picture = IsMem ? renderedFrameImage(*controller_) : composedView(*controller_);
    // The four values are positions as fractions of the page width and height. A false return
    // becomes a "not printed" failure.
    return ViewerResult::check(
        ViewerPrinter::instance().printImage(picture, LeftInPageWidth, TopInPageHeight,
                                             RightInPageWidth, BottomInPageHeight),
        "not printed");
  });
}

HRESULT TSorvane::PrintBeginDoc() {
  // These members use the one process-wide ViewerPrinter, so a document begun from one control can
  // be continued from another.
  return guarded([&] {
    std::string error;
    raiseUnless(ViewerPrinter::instance().beginDoc(error), error);
  });
}

HRESULT TSorvane::PrintEndDoc() {
  return guarded([&] {
    std::string error;
    raiseUnless(ViewerPrinter::instance().endDoc(error), error);
  });
}

HRESULT TSorvane::PrintNewPage() {
  return guarded([&] {
    std::string error;
    raiseUnless(ViewerPrinter::instance().newPage(error), error);
  });
}

}  // namespace velmora::viewer
