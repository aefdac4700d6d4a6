#pragma once
// A report save as one step. The new report images are written beside their final names
// (".rptN.bmp.saving", flushed to disk), then the row's columns and a record of the staged images
// are committed in one transaction, then the images are moved in and the record dropped. A save
// cut short before the commit leaves the old report whole (its staged files are dropped when the
// case is next opened); one cut short after it is finished when the case is next opened. Either
// way the images, RptFmt and the row come from the same save.

#include <QByteArray>
#include <QString>
#include <vector>

#include "workstation/core/case_store.h"

namespace velmora::workstation {

// The staged file of slot N: ".rptN.bmp.saving" in the case folder.
QString stagedSlotFileName(const QString& caseDir, int slot);

struct CaseSave {
  ColumnValues columns;
  std::vector<QByteArray> images;  // slots 1..N, as Windows bitmaps
  int removeFrom = 0;              // the first slot whose file goes; 0: none goes
};

// Writes the save into the case folder `caseDir` and row `studyKey`. A failure's text is the
// user's message; after a failure before the commit nothing of the case has changed.
Result<void> saveCase(CaseStore& store, qint64 studyKey, const QString& caseDir,
                      const CaseSave& save);

// Finishes a save of the case that was cut short after its row was written, or drops the staged
// files of one cut short before, in `caseDir` only (never the folder the record names). A
// failure's text is the user's message.
Result<void> finishCaseSave(CaseStore& store, qint64 studyKey, const QString& caseDir);

}  // namespace velmora::workstation
