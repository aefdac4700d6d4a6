/*
 * Lays widgets out left to right and starts a new row whenever the next item's size hint would
 * pass the available width. The first item is stretched over whatever its row leaves. place() both
 * measures and positions: heightForWidth calls it with apply false and setGeometry with apply
 * true, so both see the same row breaks. The layout owns its items and deletes them when it is
 * destroyed.
 */
#include "workstation/ui/wrap_layout.h"

#include <QWidget>
#include <algorithm>

namespace velmora::workstation {

WrapLayout::WrapLayout(QWidget* parent) : QLayout(parent) {
  setContentsMargins(0, 0, 0, 0);
  setSpacing(0);
}

WrapLayout::~WrapLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void WrapLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* WrapLayout::takeAt(int index) {
  // An out-of-range index gives nullptr, which is what ends the destructor's loop.
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

QSize WrapLayout::minimumSize() const {
  // One item a row: the widest item, the rows' heights added up.
  QSize size;
  for (const QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    size.setWidth(std::max(size.width(), hint.width()));
    // Spacing is added after every visible item, the last included.
    size.setHeight(size.height() + hint.height() + spacing());
  }
  const QMargins m = contentsMargins();
  return size.grownBy(m);
}

QSize WrapLayout::sizeHint() const {
  // Everything on one row.
  QSize size;
  for (const QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    size.setWidth(size.width() + hint.width() + spacing());
    size.setHeight(std::max(size.height(), hint.height()));
  }
  return size.grownBy(contentsMargins());
}

void WrapLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  place(rect, true);
}

int WrapLayout::place(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  // Break the items into rows that fit the width (an item wider than the row gets a row alone).
  QList<QList<QLayoutItem*>> rows(1);
  int used = 0;
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    const int width = item->sizeHint().width();
    // The first item of a row is always taken. Example: width 100, spacing 0, hints 60 and 50:
    // 60+0+50=110>100, so 50 starts a second row.
    if (!rows.last().isEmpty() && used + spacing() + width > area.width()) {
      rows.append(QList<QLayoutItem*>());
      used = 0;
    }
    used += (rows.last().isEmpty() ? 0 : spacing()) + width;
    rows.last().append(item);
  }
  int y = area.top();
  for (const QList<QLayoutItem*>& row : rows) {
    if (row.isEmpty()) continue;
    int height = 0;
    int width = 0;
    for (QLayoutItem* item : row) {
      height = std::max(height, item->sizeHint().height());
      width += item->sizeHint().width();
    }
    width += spacing() * (static_cast<int>(row.size()) - 1);
    if (apply) {
      // The caption (the first item) stretches over what its row leaves.
      const int extra = row.first() == items_.first() ? std::max(0, area.width() - width) : 0;
      int x = area.left();
      for (QLayoutItem* item : row) {
        const int w = item->sizeHint().width() + (item == items_.first() ? extra : 0);
        item->setGeometry(QRect(x, y, w, height));
        x += w + spacing();
      }
    }
    y += height + spacing();
  }
  // Drops the spacing added after the last row and adds back the margins that area excluded.
  return y - spacing() - area.top() + contentsMargins().top() + contentsMargins().bottom();
}

}  // namespace velmora::workstation
