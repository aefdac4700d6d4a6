/*
 * A thumbnail label that loads its still with the stored orientation applied and shows it
 * stretched to the label. A left press followed by a move past the platform's drag distance starts
 * a copy drag. The drag's data is the still's full path under kStillMime, which
 * ReportSlot::dropEvent reads back. Entering and leaving emit signals carrying the thumbnail
 * itself.
 */
#include "workstation/ui/tmyimage.h"

#include <QApplication>
#include <QDrag>
#include <QImageReader>
#include <QMimeData>
#include <QMouseEvent>

#include "workstation/ui/report_slot.h"

namespace velmora::workstation {

Tmyimage::Tmyimage(QWidget* parent) : QLabel(parent) {
  setScaledContents(true);
  setCursor(Qt::DragCopyCursor);
}

// Returns false for an unreadable file; picture is then null and the pixmap is cleared, so no
// earlier image stays on show.
bool Tmyimage::loadPicture(const QString& file) {
  QImageReader reader(file);
  reader.setAutoTransform(true);
  picture = reader.read();
  setPixmap(picture.isNull() ? QPixmap() : QPixmap::fromImage(picture));
  return !picture.isNull();
}

void Tmyimage::enterEvent(QEnterEvent* event) {
  emit mouseEntered(this);
  QLabel::enterEvent(event);
}

void Tmyimage::leaveEvent(QEvent* event) {
  emit mouseLeft(this);
  QLabel::leaveEvent(event);
}

void Tmyimage::mousePressEvent(QMouseEvent* event) {
  // Only a left press arms a drag; the base handler is not called.
  pressed_ = event->button() == Qt::LeftButton;
  pressPos_ = event->position().toPoint();
}

void Tmyimage::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return;
  // Press at (5, 5) then move to (9, 8): the Manhattan length is 4 + 3 = 7, and no drag starts
  // while that is below the drag distance.
  if ((event->position().toPoint() - pressPos_).manhattanLength() <
      QApplication::startDragDistance())
    return;
  // Disarmed before exec, so one press starts at most one drag.
  pressed_ = false;
  auto* drag = new QDrag(this);
  auto* mime = new QMimeData;
  mime->setData(QString::fromLatin1(kStillMime), fullPath.toUtf8());
  drag->setMimeData(mime);
  // The preview is forced to 60 x 45 whatever the still's proportions.
  if (!picture.isNull()) drag->setPixmap(QPixmap::fromImage(picture.scaled(60, 45)));
  drag->exec(Qt::CopyAction);
}

}  // namespace velmora::workstation
