#pragma once
// A row of widgets that wraps onto further rows when the row is too narrow for them all, so no
// caption or button is ever squeezed below its own width. The first item, the caption, takes
// whatever width is left in its row.

#include <QLayout>
#include <QList>

namespace velmora::workstation {

class WrapLayout : public QLayout {
 public:
  explicit WrapLayout(QWidget* parent = nullptr);
  ~WrapLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override { return items_.value(index); }
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  // Lays the items out in `rect` (only measures when `apply` is false); returns the height used.
  int place(const QRect& rect, bool apply) const;
  QList<QLayoutItem*> items_;
};

}  // namespace velmora::workstation
