#pragma once
// The report image slots (rpt1.bmp ... rpt6.bmp of the case folder), the report format code and
// the layout of the captured stills' thumbnails.

#include <QString>
#include <QStringList>
#include <array>

namespace velmora::workstation {

inline constexpr int kSlotCount = 6;

// "rpt" + N + ".bmp" in the case folder.
QString slotFileName(const QString& caseDir, int slot);

// What saving the slots does: K = the number of filled slots; slots 1..K are written, and a
// gap among them stops the save with a message naming the first empty one (slotGapMessage).
struct SlotSavePlan {
  int filledCount = 0;   // K
  int firstGap = 0;      // the first empty slot among 1..K, 0 when none
  QString reportFormat;  // paper + "p" + K, empty when there is a gap
};
SlotSavePlan planSlotSave(const std::array<bool, kSlotCount>& filled, const QString& paper);
// The message of report image slot `slot` left empty before a filled one.
QString slotGapMessage(int slot);

// Columns of thumbnails 120 wide in a strip: width / 120 rounded to the nearest integer, a half
// going to the even neighbour; at least 1.
int thumbnailColumns(int stripWidth);
struct ThumbnailPlace {
  int left = 0;
  int top = 0;
};
ThumbnailPlace thumbnailPlace(int index, int columns);  // left column * 122, top row * 92

// The stills of a case folder: its files whose name ends in ".jpg" in any case, sorted by name,
// as full paths.
QStringList listStills(const QString& caseDir);

}  // namespace velmora::workstation
