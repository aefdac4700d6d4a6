#pragma once
// One report image slot: a picture stretched to its 160 x 160 panel that takes drops of the
// viewer or of a still, and reports clicks, double clicks and its context menu.

#include <QFrame>
#include <QImage>
#include <QLabel>

namespace velmora::workstation {

// What is being dragged onto a slot, told apart by MIME type.
enum class DragSource { None, Viewer, Still };
inline constexpr const char* kViewerMime = "application/x-velmora-tsorvane";
inline constexpr const char* kStillMime = "application/x-velmora-tmyimage";

// The picture as a Windows bitmap file; empty for a null picture or when it cannot be encoded.
QByteArray bitmapBytes(const QImage& image);

class ReportSlot : public QFrame {
  Q_OBJECT
 public:
  ReportSlot(int tag, QWidget* parent = nullptr);

  int tag() const { return tag_; }
  bool hasPicture() const { return !picture_.isNull(); }
  const QImage& picture() const { return picture_; }
  void setPicture(const QImage& image);
  void clearPicture() { setPicture(QImage()); }
  void setSelectedBorder(bool selected);

 signals:
  void clicked(int tag);
  void doubleClicked(int tag);
  void contextMenuRequested(int tag, const QPoint& globalPos);
  void dropped(int tag, DragSource source, const QString& stillFile);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  int tag_;
  QLabel* caption_;
  QLabel* view_;
  QImage picture_;
};

}  // namespace velmora::workstation
