#pragma once
// What save N of the save loop writes: Name "nN" (with another tag than n: tag and N), findings
// "fN", diagnosis "dN" and the pictures of its slots 1..imagesOfSave(N), each one save's own bytes.

#include <QByteArray>

namespace velmora::workstation::test {

// 1..6, changing from one save to the next so that saves add and drop report images.
inline int imagesOfSave(int save) { return 1 + (save * 5) % 6; }

// A picture of 64 KiB, so that writing a save's images takes a while; `tag` names the
// workstation that saves.
inline QByteArray pictureOfSave(int save, int slot, char tag = 'n') {
  QByteArray bytes =
      "BM " + QByteArray(1, tag) + QByteArray::number(save) + "-" + QByteArray::number(slot) + " ";
  bytes.append(64 * 1024 - bytes.size(), static_cast<char>('a' + (save + slot) % 26));
  return bytes;
}

}  // namespace velmora::workstation::test
