#pragma once
// A case row kept from a copied installation: its ReportFilePath names the original program
// folder's case folder, and this program folder holds a case folder of the same name.

#include <filesystem>

#include "print_fixture.h"
#include "workstation/core/case_store.h"

namespace velmora::workstation::print::test {

struct CopiedInstallation {
  std::filesystem::path ours, theirs;  // this program folder's case folder, the original's
  CaseRow row;
};

// Both case folders made; `pictures` slot pictures in ours only; the row's RptFmt "A4p<pictures>".
inline CopiedInstallation copiedInstallation(const std::filesystem::path& app,
                                             const std::filesystem::path& original, int pictures) {
  CopiedInstallation c{
      app / "RepImg" / "20090423101010", original / "RepImg" / "20090423101010", {}};
  std::filesystem::create_directories(c.ours);
  std::filesystem::create_directories(c.theirs);
  writeSlotPictures(c.ours, pictures);
  c.row.Name = QStringLiteral("张三");
  c.row.RptFmt = QStringLiteral("A4p%1").arg(pictures);
  c.row.ReportFilePath = QString::fromStdString(c.theirs.string());
  return c;
}

}  // namespace velmora::workstation::print::test
