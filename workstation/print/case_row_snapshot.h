#pragma once
// A case row of the case database as printed, with its case folder found from the program folder.

#include <QString>

#include "case_snapshot.h"

namespace velmora::workstation {
struct CaseRow;
}

namespace velmora::workstation::print {

// Sets `caseFolder` from ReportFilePath: a folder under another program folder's RepImg (a
// copied installation) becomes the folder of the same name under `appPath`'s RepImg when it exists.
// Sets `writeFolder` to `appPath`'s RepImg/<name>, whether or not that exists, wherever the row
// points.
void findCaseFolder(CaseSnapshot& snapshot, const QString& appPath);

// The row's columns, its case folder found as findCaseFolder does.
CaseSnapshot caseSnapshot(const CaseRow& row, const QString& appPath);

}  // namespace velmora::workstation::print
