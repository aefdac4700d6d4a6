/*
 * Pure helpers for the six report image slots and the thumbnail strip. They give slot file names,
 * the save plan that decides how many slots are written and which report format code results, grid
 * positions for thumbnails, and the case folder's captured .jpg stills. ReportSession reads
 * planSlotSave before each save.
 */
#include "workstation/core/report_images.h"

#include <QDir>
#include <cmath>

#include "workstation/core/case_folders.h"

namespace velmora::workstation {

QString slotFileName(const QString& caseDir, int slot) {
  return joinPath(caseDir, QStringLiteral("rpt%1.bmp").arg(slot));
}

SlotSavePlan planSlotSave(const std::array<bool, kSlotCount>& filled, const QString& paper) {
  SlotSavePlan plan;
  for (bool f : filled) plan.filledCount += f ? 1 : 0;
  // Every slot 1..K must be filled, K being the filled count. Example: {1,1,0,1,0,0} gives K=3,
  // slot 3 is empty, so firstGap=3 and no format. {1,1,1,0,0,0} with paper "A4" gives "A4p3".
  for (int n = 1; n <= plan.filledCount; ++n)
    if (!filled[static_cast<size_t>(n - 1)]) {
      plan.firstGap = n;
      return plan;
    }
  plan.reportFormat = paper + QStringLiteral("p") + QString::number(plan.filledCount);
  return plan;
}

QString slotGapMessage(int slot) {
  return QStringLiteral("报告图片[%1]为空,请重新选择要打印的图片,尽量不要为空!").arg(slot);
}

int thumbnailColumns(int stripWidth) {
  const double exact = static_cast<double>(stripWidth) / 120.0;
  // Example: width 300 gives 2.5, which rounds to 2; 420 gives 3.5, which rounds to 4. Any width
  // up to 60, or a negative one, rounds to 0 or less and becomes 1.
  const int columns = static_cast<int>(std::nearbyint(exact));  // ties to even
  return columns < 1 ? 1 : columns;
}

ThumbnailPlace thumbnailPlace(int index, int columns) {
  // Each cell is 122 by 92. Example: index 5 with 2 columns is column 1, row 2, giving (122, 184).
  return {(index % columns) * 122, (index / columns) * 92};
}

QStringList listStills(const QString& caseDir) {
  QStringList out;
  if (caseDir.isEmpty()) return out;
  QDir dir(caseDir);
  // Case handling of the *.jpg filter depends on the file system, so each name is checked again
  // case-insensitively. QDir::Hidden lets hidden files through.
  const QStringList names =
      dir.entryList({QStringLiteral("*.jpg")}, QDir::Files | QDir::Hidden, QDir::Name);
  for (const QString& name : names)
    if (name.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive)) out << dir.filePath(name);
  return out;
}

}  // namespace velmora::workstation
