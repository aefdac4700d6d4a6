#pragma once
// A report save as one step. Under the case's lock (case_lock.h), the new report images are
// written beside their final names under names of this save (".rptN.<save>.bmp.saving", flushed
// to disk), then the row's columns and a record of the staged files (name, size, SHA-256) are
// committed in one transaction, then the images are moved in and the record dropped. A save cut
// short before the commit leaves the old report whole (its staged files are dropped when the case
// is next opened); one cut short after it is finished when the case is next opened, and its
// record stays until every recorded file is in place. Either way the images, RptFmt and the row
// come from the same save, also when two workstations save the case at once.

#include <QByteArray>
#include <QString>
#include <vector>

#include "workstation/core/case_store.h"

namespace velmora::workstation {

struct CaseSave {
  ColumnValues columns;
  std::vector<QByteArray> images;  // slots 1..N, as Windows bitmaps
  int removeFrom = 0;              // the first slot whose file goes; 0: none goes
};

// What becomes of an earlier committed save whose report images are lost: neither staged nor in
// place. Refused, it blocks the case's saves; superseded, its record and what is left of its
// staged files go, and the new save writes the case.
enum class LostImages { Refuse, Supersede };

// Writes the save into the case folder `caseDir` and row `studyKey`, first finishing an earlier
// save of the case. A failure's text is the user's message; after a failure before the commit
// nothing of the case has changed, and the message says 报告未保存.
Result<void> saveCase(CaseStore& store, qint64 studyKey, const QString& caseDir,
                      const CaseSave& save, LostImages lost = LostImages::Refuse);

// Finishes a save of the case that was cut short after its row was written, or drops the staged
// files of one cut short before, in `caseDir` only (never the folder the record names). A
// failure's text says why, for the user, without an ending; the record then stays, and
// `imagesLost` tells whether it failed because the save's images are lost.
Result<void> finishCaseSave(CaseStore& store, qint64 studyKey, const QString& caseDir,
                            bool* imagesLost = nullptr);

}  // namespace velmora::workstation
