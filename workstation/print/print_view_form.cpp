/*
 * Shows a report in a print preview window: a QPrintPreviewWidget asks paintReport() for its
 * pages, which the ReportRenderer draws into the window's own high-resolution printer, whose page
 * the layout sets in millimetres with no margins. The toolbar zooms and switches view modes,
 * prints straight to the default printer, or exports through a save dialog into one of six
 * formats; printing and exporting close the window after kCloseDelayMs. The window deletes itself
 * when closed, and the renderer and printer go with it.
 */
#include "print_view_form.h"

#include <QMenu>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "core/desktop_services.h"
#include "core/message_sink.h"
#include "file_names.h"
#include "qt/screen_fit.h"
#include "template_print.h"

namespace velmora::workstation::print {

TPrintViewForm::TPrintViewForm(ReportRenderer renderer, QString patientName, QString desktopFolder,
                               QWidget* parent)
    : QMainWindow(parent),
      renderer_(std::move(renderer)),
      patientName_(std::move(patientName)),
      desktopFolder_(std::move(desktopFolder)),
      printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("打印预览"));
  // The page is set before the preview widget exists, so its first paint already uses the layout's
  // size.
  preparePrinter(*printer_);
  frxPrv_ = new QPrintPreviewWidget(printer_.get(), this);
  setCentralWidget(frxPrv_);
  connect(frxPrv_, &QPrintPreviewWidget::paintRequested, this, &TPrintViewForm::paintReport);

  QToolBar* bar = addToolBar(QStringLiteral("打印预览"));
  bar->setMovable(false);
  bar->addAction(QStringLiteral("打印"), this, &TPrintViewForm::printReport);
  auto* exports = new QMenu(QStringLiteral("导出"), this);
  const std::pair<const char*, ExportFormat> items[] = {
      {"导出到html", ExportFormat::Html},     {"导出到JPG", ExportFormat::Jpeg},
      {"导出到BMP", ExportFormat::Bmp},       {"导出到TIFF", ExportFormat::Tiff},
      {"导出到World文档", ExportFormat::Rtf}, {"导出到PDF文档", ExportFormat::Pdf},
  };
  for (const auto& [caption, format] : items)
    exports->addAction(QString::fromUtf8(caption), this, [this, f = format] { exportTo(f); });
  auto* exportButton = new QToolButton(bar);
  exportButton->setText(QStringLiteral("导出"));
  exportButton->setMenu(exports);
  exportButton->setPopupMode(QToolButton::InstantPopup);
  bar->addWidget(exportButton);
  bar->addSeparator();
  bar->addAction(QStringLiteral("缩小"), this, &TPrintViewForm::zoomOut);
  bar->addAction(QStringLiteral("放大"), this, &TPrintViewForm::zoomIn);
  bar->addAction(QStringLiteral("100%"), this, &TPrintViewForm::zoomActualSize);
  bar->addAction(QStringLiteral("整页显示"), this, &TPrintViewForm::showWholePage);
  bar->addAction(QStringLiteral("页面宽度"), this, &TPrintViewForm::showPageWidth);
  bar->addAction(QStringLiteral("多页显示"), this, &TPrintViewForm::showManyPages);
  bar->addSeparator();
  bar->addAction(QStringLiteral("关闭"), this, &TPrintViewForm::closeReport);

  // 900 x 1000 where the screen has room, its close button and scroll bar on it always.
  platform::fitWindowToScreen(this, QSize(900, 1000));

  // A template without its title band is reported once the window is up (never from painting).
  if (!renderer_.hasTitleBand())
    QTimer::singleShot(0, this, [] { platform::showMessage(kTemplateBrokenMessage); });
}

TPrintViewForm::~TPrintViewForm() = default;

void TPrintViewForm::preparePrinter(QPrinter& printer) const {
  const ReportLayout& l = renderer_.layout();
  // Full page puts the origin at the paper's corner, so layout coordinates are not shifted by the
  // printer's margins. A 210 x 297 layout prints portrait, 297 x 210 landscape, and a square one
  // portrait.
  printer.setFullPage(true);
  printer.setPageLayout(
      QPageLayout(QPageSize(QSizeF(l.pageWidth, l.pageHeight), QPageSize::Millimeter),
                  l.pageWidth > l.pageHeight ? QPageLayout::Landscape : QPageLayout::Portrait,
                  QMarginsF(0, 0, 0, 0)));
}

void TPrintViewForm::paintReport(QPrinter* printer) { renderer_.render(*printer); }

void TPrintViewForm::zoomOut() {
  // Never below 0.1: at 0.15 a step would give 0.05, so 0.1 is kept.
  frxPrv_->setZoomFactor(std::max(0.1, frxPrv_->zoomFactor() - 0.1));
}
void TPrintViewForm::zoomIn() { frxPrv_->setZoomFactor(frxPrv_->zoomFactor() + 0.1); }
void TPrintViewForm::zoomActualSize() { frxPrv_->setZoomFactor(1.0); }
void TPrintViewForm::showWholePage() {
  frxPrv_->setViewMode(QPrintPreviewWidget::SinglePageView);
  frxPrv_->fitInView();
}
void TPrintViewForm::showPageWidth() {
  frxPrv_->setViewMode(QPrintPreviewWidget::SinglePageView);
  frxPrv_->fitToWidth();
}
void TPrintViewForm::showManyPages() { frxPrv_->setViewMode(QPrintPreviewWidget::AllPagesView); }

// Called at the end of a print and of every export, cancelled or not, whatever its outcome.
void TPrintViewForm::closeSoon() { QTimer::singleShot(kCloseDelayMs, this, &QWidget::close); }

void TPrintViewForm::printReport() {
  // The default printer, one copy, all pages, collated, no dialog.
  if (printer_->outputFileName().isEmpty()) {
    const QString printer = QPrinterInfo::defaultPrinterName();
    if (printer.isEmpty()) {
      // Nothing is printed: the preview stays open for an export.
      platform::showMessage(kNoDefaultPrinterMessage);
      return;
    }
    printer_->setPrinterName(printer);
  }
  printer_->setCopyCount(1);
  printer_->setCollateCopies(true);
  printer_->setPrintRange(QPrinter::AllPages);
  // Page size and zero margins are applied again after the printer is chosen, so the job carries
  // the layout's page.
  preparePrinter(*printer_);
  if (!renderer_.render(*printer_))
    platform::showMessage("打印失败: " + printer_->printerName().toStdString());
  closeSoon();
}

void TPrintViewForm::exportTo(ExportFormat format) {
  platform::FileDialogOptions options;
  options.initialFolder = desktopFolder_.toStdString();
  // The suggested name is the patient's name made safe for a file name plus the format's
  // extension; the filter shows only that extension, as "*.pdf (*.pdf)" for a .pdf one.
  options.fileName = safeFileName(patientName_.toStdString()) + exportExtension(format);
  std::string ext = exportExtension(format);
  options.filter = "*" + ext + " (*" + ext + ")";
  // A cancelled dialog exports nothing.
  if (auto path = platform::fileDialogs().getSaveFileName(options)) {
    const auto exported = exportReport(renderer_, format, *path);
    if (!exported.succeeded()) platform::showMessage("导出失败: " + exported.reason());
  }
  closeSoon();
}

void TPrintViewForm::closeReport() { close(); }

}  // namespace velmora::workstation::print
