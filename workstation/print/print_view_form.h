#pragma once
// TPrintViewForm "打印预览": the filled report of one case (a snapshot taken when printing was
// asked for), shown without blocking the main window, with zoom and page modes, printing to the
// default printer and the six exports to the desktop folder. The window frees itself on close.

#include <QMainWindow>
#include <QString>
#include <memory>

#include "report_exports.h"
#include "report_renderer.h"

class QPrintPreviewWidget;
class QPrinter;

namespace velmora::workstation::print {

class TPrintViewForm : public QMainWindow {
  Q_OBJECT
 public:
  // `patientName` names the export files; `desktopFolder` is where the export dialogs open.
  TPrintViewForm(ReportRenderer renderer, QString patientName, QString desktopFolder,
                 QWidget* parent = nullptr);
  ~TPrintViewForm() override;

  QPrintPreviewWidget* preview() const { return frxPrv_; }
  // The printer "打印" prints on (the default printer; tests point it at a file).
  QPrinter& printer() { return *printer_; }
  const ReportRenderer& report() const { return renderer_; }

  // The menu and tool-bar commands.
  void zoomOut();                      // "缩小"
  void zoomIn();                       // "放大"
  void zoomActualSize();               // "100%"
  void showWholePage();                // "整页显示"
  void showPageWidth();                // "页面宽度"
  void showManyPages();                // "多页显示"
  void printReport();                  // "打印"
  void exportTo(ExportFormat format);  // "导出" items
  void closeReport();                  // "关闭"

  // How long printing and exporting wait before the window closes.
  static constexpr int kCloseDelayMs = 500;

 private:
  void paintReport(QPrinter* printer);
  void preparePrinter(QPrinter& printer) const;
  void closeSoon();

  ReportRenderer renderer_;
  QString patientName_;
  QString desktopFolder_;
  std::unique_ptr<QPrinter> printer_;
  QPrintPreviewWidget* frxPrv_ = nullptr;
};

}  // namespace velmora::workstation::print
