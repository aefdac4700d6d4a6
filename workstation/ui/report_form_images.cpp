// The main window's report image slots, captured stills and capture button.
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>

#include "core/atomic_file.h"
#include "core/message_sink.h"
#include "workstation/core/case_folders.h"
#include "workstation/core/report_images.h"
#include "workstation/ui/fd_imageform.h"
#include "workstation/ui/tmyimage.h"
#include "workstation/ui/velmora_report_form.h"

namespace velmora::workstation {

namespace {

// QImageReader detects the format itself; a missing or unreadable file gives a null image, which
// every caller checks.
QImage readImage(const QString& file) {
  QImageReader reader(file);
  return reader.read();
}

// Returns false when the image yields no bitmap bytes, or when the atomic write throws, after
// telling the user which file failed; true once the file is replaced.
bool writeBmp(const QImage& image, const QString& file) {
  const QByteArray bytes = bitmapBytes(image);
  if (bytes.isEmpty()) return false;
  try {
    platform::writeFileAtomically(file.toStdString(),
                                  std::string_view(bytes.constData(), bytes.size()));
  } catch (const std::exception&) {
    platform::showMessage(
        QStringLiteral("无法写入文件: %1").arg(QDir::toNativeSeparators(file)).toStdString());
    return false;
  }
  return true;
}

}  // namespace

// Slots are numbered 1 to kSlotCount and stored at index slot - 1; any other number gives a null
// image.
QImage TVelmoraReportForm::slotPicture(int slot) const {
  if (slot < 1 || slot > kSlotCount) return {};
  return w_.reportSlots[static_cast<size_t>(slot - 1)]->picture();
}

// The selected number is kept as PicPanel's "tag" property, which deleteSelectedSlot reads back;
// every slot is visited, so only those whose own tag equals it keep the selected border.
void TVelmoraReportForm::selectSlot(int slot) {
  w_.PicPanel->setProperty("tag", slot);
  for (ReportSlot* s : w_.reportSlots) s->setSelectedBorder(s->tag() == slot);
}

void TVelmoraReportForm::fillSlotFromViewer(int slot) {
  ensureViewer();
  if (!viewer_ || slot < 1 || slot > kSlotCount) return;
  const QString scratch = joinPath(AppPath, QStringLiteral("tmp.bmp"));
  // Only a picture exported now fills the slot, never one left from an earlier transfer.
  QFile::remove(scratch);
  std::int32_t res = -1;
  // The viewer exports into the scratch file; a failed HRESULT, a nonzero result code or no file
  // afterwards leaves the slot untouched.
  const platform::HRESULT hr = viewer_->SaveAsBmp(scratch.toStdU16String(), false, &res);
  if (platform::FAILED(hr) || res != 0 || !QFileInfo(scratch).isFile()) return;
  const QImage image = readImage(scratch);
  if (image.isNull()) return;
  fillSlot(slot, image);
}

void TVelmoraReportForm::fillSlotFromStill(int slot, const QString& stillFile) {
  if (slot < 1 || slot > kSlotCount) return;
  const QString scratchJpg = joinPath(AppPath, QStringLiteral("tmp.jpg"));
  const QString scratchBmp = joinPath(AppPath, QStringLiteral("tmp.bmp"));
  const QImage still = readImage(stillFile);
  // An unreadable still is reported to the user and fills nothing.
  if (still.isNull()) {
    platform::showMessage((QStringLiteral("无法读取图像: ") + stillFile).toStdString());
    return;
  }
  // The still is copied to tmp.jpg and re-encoded as 24-bit RGB into tmp.bmp, and the slot gets
  // the picture read back from that bitmap, so a failed bitmap write leaves the slot unchanged.
  QFile::remove(scratchJpg);
  QFile::copy(stillFile, scratchJpg);
  // JpegToBmp
  if (!writeBmp(still.convertToFormat(QImage::Format_RGB888), scratchBmp)) return;
  const QImage image = readImage(scratchBmp);
  if (image.isNull()) return;
  fillSlot(slot, image);
}

// Callers have already checked that slot lies in 1..kSlotCount; this method indexes without
// checking.
void TVelmoraReportForm::fillSlot(int slot, const QImage& image) {
  ReportSlot* target = w_.reportSlots[static_cast<size_t>(slot - 1)];
  // Kept so the slot can be put back when the session cannot save it.
  const QImage before = target->picture();
  target->setPicture(image);
  // A picture whose file cannot be written leaves the slot as it was.
  if (const Result<void> written = session_->SaveSlotImage(slot); !written.succeeded()) {
    platform::showMessage(written.reason());
    target->setPicture(before);
  }
}

// Any other drag source is ignored.
void TVelmoraReportForm::dropOnSlot(int slot, DragSource source, const QString& stillFile) {
  if (source == DragSource::Viewer)
    fillSlotFromViewer(slot);
  else if (source == DragSource::Still)
    fillSlotFromStill(slot, stillFile);
}

void TVelmoraReportForm::deleteSelectedSlot() {
  // An unset tag reads as 0, so with no selection, or any number outside 1..kSlotCount, nothing is
  // cleared.
  const int slot = w_.PicPanel->property("tag").toInt();
  if (slot >= 1 && slot <= kSlotCount)
    w_.reportSlots[static_cast<size_t>(slot - 1)]->clearPicture();
}

void TVelmoraReportForm::LoadSlotImages(const QString& folder) {
  if (const Result<void> loaded = session_->LoadSlotImages(folder); !loaded.succeeded())
    platform::showMessage(loaded.reason());
}

void TVelmoraReportForm::ClearSlotImages() { session_->ClearSlotImages(); }

// The list is emptied first, so a case with no folder shows no recordings; .avi files come sorted
// by name.
void TVelmoraReportForm::reloadRecordings() {
  w_.RecordLst->clear();
  if (caseDir().isEmpty()) return;
  const QStringList names =
      QDir(caseDir()).entryList({QStringLiteral("*.avi")}, QDir::Files, QDir::Name);
  w_.RecordLst->addItems(names);
}

// Rebuilds the thumbnail grid from scratch: old thumbnails are deleted, then each still gets a
// 120x90 Tmyimage placed by thumbnailPlace for the column count that fits Image_box's width, its
// hover signals wired to the frame and the zoom window.
void TVelmoraReportForm::LoadCapturedImages() {
  qDeleteAll(thumbnails_);
  thumbnails_.clear();
  w_.cap_countlable->setText(QStringLiteral("0"));
  w_.PicFrm->hide();
  const QStringList files = listStills(caseDir());
  // The maximum is at least 1, so an empty folder still gives the bar a non-empty range: 0 files
  // gives 0..1.
  w_.SBProg->setRange(0, std::max<int>(1, static_cast<int>(files.size())));
  w_.SBProg->setValue(0);
  // The reservation only ever grows, so reloading a smaller folder keeps the larger capacity.
  if (static_cast<std::size_t>(files.size()) > thumbnailCapacity_) {
    thumbnailCapacity_ = static_cast<std::size_t>(files.size());
    thumbnails_.reserve(thumbnailCapacity_);
  }
  const int columns = thumbnailColumns(w_.Image_box->width());
  int bottom = 0;
  for (int i = 0; i < files.size(); ++i) {
    const ThumbnailPlace place = thumbnailPlace(i, columns);
    auto* image = new Tmyimage(w_.Image_boxContents);
    image->setGeometry(place.left, place.top, 120, 90);
    image->setProperty("tag", i);
    image->NumCaption = QStringLiteral("第 %1 幅").arg(i + 1);
    image->PrintCaption = QStringLiteral("未打印");
    image->setToolTip(image->NumCaption + ',' + image->PrintCaption);
    image->loadPicture(files[i]);
    image->fullPath = files[i];
    image->imgfileName = QFileInfo(files[i]).fileName();
    connect(image, &Tmyimage::mouseEntered, this, &TVelmoraReportForm::showThumbnailHover);
    connect(image, &Tmyimage::mouseLeft, this, &TVelmoraReportForm::hideThumbnailHover);
    image->show();
    thumbnails_.push_back(image);
    // The last thumbnail's bottom edge sets the content height.
    bottom = place.top + 90;
    w_.SBProg->setValue(i + 1);
  }
  // Each column takes 122 pixels, 120 of picture plus a gap; four columns with a last thumbnail at
  // top 184 give 488x274, and an empty grid keeps 1x1.
  w_.Image_boxContents->resize(std::max(columns * 122, 1), std::max(bottom, 1));
  w_.cap_countlable->setText(QString::number(files.size()));
  // The bar goes back to 0 once all thumbnails are placed.
  w_.SBProg->setValue(0);
  reloadRecordings();
}

void TVelmoraReportForm::showThumbnailHover(Tmyimage* image) {
  // The frame is drawn only around thumbnails in the grid, 2 pixels larger on every side, and
  // lowered in its parent's stacking order so it sits behind them.
  if (image->parentWidget() == w_.Image_boxContents) {
    w_.PicFrm->setGeometry(image->geometry().adjusted(-2, -2, 2, 2));
    w_.PicFrm->show();
    w_.PicFrm->lower();
  }
  if (hoverZoom_) {
    const QPoint at = QCursor::pos();
    // The zoom window opens 10 pixels right of the cursor at its height.
    zoomForm_->move(at.x() + 10, at.y());
    zoomForm_->setPicture(image->picture);
    zoomForm_->show();
  }
}

void TVelmoraReportForm::hideThumbnailHover(Tmyimage*) {
  if (hoverZoom_) zoomForm_->hide();
}

void TVelmoraReportForm::setHoverZoom(bool on) {
  hoverZoom_ = on;
  // Keeps the check box in step when the setting is changed from code.
  w_.Check_dongTaiFD->setChecked(on);
}

void TVelmoraReportForm::openCapture() {
  // With no capture library in the options, the capture button does nothing.
  if (!options_.capture) return;
  // The current case folder is handed over before the capture window is shown.
  options_.capture->setCapImgPath(caseDir());
  options_.capture->showCaptureWindow();
}

}  // namespace velmora::workstation
