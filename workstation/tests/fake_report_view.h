/*
 * Stands in for the report window so the session can be driven without a real one. Each ReportView
 * call reads or writes one of three public containers, so a test can seed fields, text shifts and
 * slot pictures directly, then inspect what the session wrote back. Fields and shifts are maps
 * keyed by ReportField, and pictures are a fixed array indexed by slot minus one.
 */
#pragma once
// The window as the report session sees it: fields in a map, pictures holding bitmap bytes (a
// picture is any bytes that start with "BM").

#include <array>
#include <map>

#include "workstation/core/report_session.h"

namespace velmora::workstation::test {

class FakeView : public ReportView {
 public:
  QString field(ReportField field) const override {
    const auto at = fields.find(field);
    // A field that was never set reads as a null QString. find is used rather than operator[], so
    // a const read never adds an entry to the map.
    return at == fields.end() ? QString() : at->second;
  }
  void setField(ReportField field, const QString& value) override { fields[field] = value; }
  QList<TextShift> fieldShifts(ReportField field) const override {
    const auto at = shifts.find(field);
    return at == shifts.end() ? QList<TextShift>() : at->second;
  }
  void setFieldShifts(ReportField field, const QList<TextShift>& value) override {
    shifts[field] = value;
  }
  // The point size is a constant 12, so anything the session derives from it is the same in every
  // test.
  int textPointSize() const override { return 12; }
  bool hasSlotPicture(int slot) const override {
    // Slots are numbered from 1, so slot 1 is pictures[0]. A slot holds a picture exactly when its
    // bytes are non-empty.
    return !pictures[static_cast<size_t>(slot - 1)].isEmpty();
  }
  QByteArray slotBitmap(int slot) const override { return pictures[static_cast<size_t>(slot - 1)]; }
  bool setSlotPicture(int slot, const QByteArray& bytes) override {
    // A refused write returns false and leaves the slot's earlier bytes in place.
    if (!bytes.startsWith("BM")) return false;
    pictures[static_cast<size_t>(slot - 1)] = bytes;
    return true;
  }
  void clearSlot(int slot) override { pictures[static_cast<size_t>(slot - 1)].clear(); }

  std::map<ReportField, QString> fields;
  std::map<ReportField, QList<TextShift>> shifts;
  std::array<QByteArray, kSlotCount> pictures;
};

}  // namespace velmora::workstation::test
