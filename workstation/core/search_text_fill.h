#pragma once
// The case search's texts (table study_search_text: findings and diagnosis as plain, case-folded
// text) for the cases queued in study_search_stale, filled a few rows at a time: an upgraded
// database queues every case at once, and one transaction over all of them would keep every
// other writer out for seconds. Each step decodes its rows before it takes the write lock and
// holds it only to store them.

#include <QSqlDatabase>
#include <QVariant>

#include "workstation/core/result.h"

namespace velmora::workstation {

inline constexpr int kSearchTextStepRows = 200;

// One step over the first `rows` queued cases; the number of cases it took off the queue (0 when
// none is queued). A case written meanwhile stays queued with its new texts to be filled.
Result<int> fillSearchTextStep(const QSqlDatabase& db, int rows = kSearchTextStepRows);

// A stored report text as the search compares it: plain text, the case of every letter folded.
// Null stays null.
QVariant searchTextOf(const QVariant& stored);

}  // namespace velmora::workstation
