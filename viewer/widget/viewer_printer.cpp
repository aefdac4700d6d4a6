/*
 * Wraps one QPrinter and one QPainter behind a process-wide instance. A document is printed as
 * beginDoc, then any number of newPage and printImage calls, then endDoc; the painter exists only
 * between a successful beginDoc and endDoc. When the environment variable named by
 * kPrintToPdfVariable is set and non-empty, output goes to that PDF file with zero margins instead
 * of the native printer.
 */
#include "viewer/widget/viewer_printer.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <cstdlib>

#include "viewer/core/print_layout.h"

namespace velmora::viewer {

ViewerPrinter& ViewerPrinter::instance() {
  static ViewerPrinter printer;
  return printer;
}

ViewerPrinter::ViewerPrinter() = default;

ViewerPrinter::~ViewerPrinter() {
  // Ends a document still open when the instance is destroyed.
  if (painter_) painter_->end();
}

bool ViewerPrinter::beginDoc(std::string& error) {
  if (printing()) {
    error = kPrintingInProgress;
    return false;
  }
  // The printer is created once and reused, so its settings carry over between documents.
  if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  const char* pdf = std::getenv(kPrintToPdfVariable);
  if (pdf && *pdf) {
    printer_->setOutputFormat(QPrinter::PdfFormat);
    printer_->setOutputFileName(QString::fromLocal8Bit(pdf));
    printer_->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  } else {
    printer_->setOutputFormat(QPrinter::NativeFormat);
    // Clears any file name left from an earlier PDF run.
    printer_->setOutputFileName(QString());
  }
  auto painter = std::make_unique<QPainter>();
  // The painter is kept only if begin succeeds, so a failed start leaves no document open.
  if (!painter->begin(printer_.get())) {
    error = kPrinterCannotStart;
    return false;
  }
  painter_ = std::move(painter);
  return true;
}

bool ViewerPrinter::newPage(std::string& error) {
  if (!printing()) {
    error = kPrinterNotPrinting;
    return false;
  }
  if (!printer_->newPage()) {
    error = kPrinterCannotStart;
    return false;
  }
  return true;
}

bool ViewerPrinter::endDoc(std::string& error) {
  if (!printing()) {
    error = kPrinterNotPrinting;
    return false;
  }
  const bool ended = painter_->end();
  // Dropped even when end fails, so the next beginDoc can start a document.
  painter_.reset();
  if (!ended) error = kPrinterCannotStart;
  return ended;
}

bool ViewerPrinter::printImage(const QImage& picture, double left, double top, double right,
                               double bottom) {
  if (!printing() || picture.isNull()) return false;
  // Comparisons with NaN are false, so a NaN bound is rejected here too.
  if (!(right > left) || !(bottom > top)) return false;  // empty, inverted or not a number
  const QRectF page = printer_->pageRect(QPrinter::DevicePixel);
  const PrintRect r = fitPrintRect(page.width(), page.height(), left, top, right, bottom,
                                   picture.width(), picture.height());
  // fitPrintRect gives the target rectangle in the page's device pixels.
  if (r.right <= r.left || r.bottom <= r.top) return false;  // less than a printer pixel
  painter_->drawImage(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), picture);
  return true;
}

}  // namespace velmora::viewer
