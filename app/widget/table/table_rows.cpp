/*
 * Decides which thread frees a list; a null, shared or short one returns early and merely drops
 * this reference.
 */
#include "app/widget/table/table_rows.h"

#include <QThreadPool>

void releaseTableRows(std::shared_ptr<const TableRows> rows) {
    // Small lists are not worth a thread.
    constexpr int kReleaseOffThreadFrom = 1000;
    if (!rows || rows.use_count() > 1 || rows->size() < kReleaseOffThreadFrom) return;
    QThreadPool::globalInstance()->start([rows = std::move(rows)]() mutable { rows.reset(); });
}
