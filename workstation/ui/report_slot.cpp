/*
 * A report image slot: a fixed 160 x 160 white frame holding a caption, shown only while the slot
 * is empty, and a label that stretches the picture over the panel. The slot decides nothing
 * itself. Presses, double clicks, context menus and drops leave as signals carrying the slot's
 * tag, and the window connects them to its own slot handlers. A drop is sorted by MIME type, and a
 * still drop also carries the path text the thumbnail put in the drag. bitmapBytes encodes a
 * picture as a BMP file in memory.
 */
#include "workstation/ui/report_slot.h"

#include <QBuffer>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QVBoxLayout>

namespace velmora::workstation {

ReportSlot::ReportSlot(int tag, QWidget* parent) : QFrame(parent), tag_(tag) {
  // Tag 1 gives "RzPanel10", so no slot made from tag 1 upward shares the stills caption's name
  // "RzPanel9". setSelectedBorder's style sheet selects this object by this name.
  setObjectName(QStringLiteral("RzPanel%1").arg(9 + tag));
  setFixedSize(160, 160);
  setAcceptDrops(true);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(0);
  caption_ = new QLabel(QStringLiteral("图片[ %1 ]").arg(tag), this);
  caption_->setAlignment(Qt::AlignCenter);
  view_ = new QLabel(this);
  view_->setObjectName(QStringLiteral("img_rpt%1").arg(tag));
  view_->setScaledContents(true);
  // Both labels let the mouse through, so a press, double click or context menu anywhere over the
  // slot reaches the frame's handlers and carries the tag.
  view_->setAttribute(Qt::WA_TransparentForMouseEvents);
  caption_->setAttribute(Qt::WA_TransparentForMouseEvents);
  layout->addWidget(caption_);
  layout->addWidget(view_, 1);
  setSelectedBorder(false);
}

// picture_ keeps the image for hasPicture and picture(). A null image clears the pixmap and shows
// the caption again, which is how clearPicture empties the slot.
void ReportSlot::setPicture(const QImage& image) {
  picture_ = image;
  view_->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
  caption_->setVisible(image.isNull());
}

// Each call replaces the whole style sheet: a red border when selected, navy otherwise.
void ReportSlot::setSelectedBorder(bool selected) {
  // Selected by object name: a class selector would need the class's namespace.
  setStyleSheet(QStringLiteral("#%1 { border: 1px solid %2; background: white; }")
                    .arg(objectName(), selected ? QStringLiteral("red") : QStringLiteral("navy")));
}

void ReportSlot::mousePressEvent(QMouseEvent* event) {
  // Emitted before the base handling, so the window sees the tag first.
  emit clicked(tag_);
  QFrame::mousePressEvent(event);
}

void ReportSlot::mouseDoubleClickEvent(QMouseEvent*) { emit doubleClicked(tag_); }

void ReportSlot::contextMenuEvent(QContextMenuEvent* event) {
  emit contextMenuRequested(tag_, event->globalPos());
}

namespace {

// Viewer is tested before Still, so data carrying both formats counts as Viewer. Null data or any
// other format gives None.
DragSource sourceOf(const QMimeData* mime) {
  if (!mime) return DragSource::None;
  if (mime->hasFormat(QString::fromLatin1(kViewerMime))) return DragSource::Viewer;
  if (mime->hasFormat(QString::fromLatin1(kStillMime))) return DragSource::Still;
  return DragSource::None;
}

}  // namespace

// Every drag source is accepted over a slot; only the two known ones fill it when dropped.
void ReportSlot::dragEnterEvent(QDragEnterEvent* event) { event->acceptProposedAction(); }
void ReportSlot::dragMoveEvent(QDragMoveEvent* event) { event->acceptProposedAction(); }

// The drop is always accepted, even for a None source; the window gets the source and ignores what
// it cannot use. still stays empty unless the source is Still, where it decodes the UTF-8 path
// that Tmyimage put in the drag.
void ReportSlot::dropEvent(QDropEvent* event) {
  const DragSource source = sourceOf(event->mimeData());
  QString still;
  if (source == DragSource::Still)
    still = QString::fromUtf8(event->mimeData()->data(QString::fromLatin1(kStillMime)));
  event->acceptProposedAction();
  emit dropped(tag_, source, still);
}

// The encoding goes into an in-memory buffer. If encoding fails, the bytes are cleared, so a
// caller gets either a whole file or nothing, never a partial one.
QByteArray bitmapBytes(const QImage& image) {
  QByteArray bytes;
  if (image.isNull()) return bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "BMP")) bytes.clear();
  return bytes;
}

}  // namespace velmora::workstation
