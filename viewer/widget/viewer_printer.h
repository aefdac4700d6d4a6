#pragma once
// The one printer every viewer control of the process prints through, so that a host can put
// pictures of several controls on one page. It prints to the default printer, or to a PDF file
// when the environment variable kPrintToPdfVariable names one (read when a job begins).

#include <QImage>
#include <memory>
#include <string>

class QPainter;
class QPrinter;

namespace velmora::viewer {

inline constexpr const char* kPrintToPdfVariable = "VELMORA_PRINT_TO_PDF";
// The printer object's errors.
inline constexpr const char* kPrintingInProgress = "Printing in progress";
inline constexpr const char* kPrinterNotPrinting = "Printer is not currently printing";
inline constexpr const char* kPrinterCannotStart = "Printer cannot start the job";

class ViewerPrinter {
 public:
  static ViewerPrinter& instance();
  ~ViewerPrinter();

  bool printing() const { return painter_ != nullptr; }
  // Each answers false with `error` set to the printer object's message: BeginDoc while a job
  // is open, NewPage or EndDoc without one, or a job the printer cannot start.
  bool beginDoc(std::string& error);
  bool newPage(std::string& error);
  bool endDoc(std::string& error);

  // Stretches the picture onto the current page into the rectangle given in fractions of the
  // printable page, fitted to the picture's aspect ratio and centred. False without a job, with
  // an empty picture, or for a rectangle that is empty or inverted (nothing is drawn).
  bool printImage(const QImage& picture, double left, double top, double right, double bottom);

 private:
  ViewerPrinter();
  std::unique_ptr<QPrinter> printer_;
  std::unique_ptr<QPainter> painter_;
};

}  // namespace velmora::viewer
