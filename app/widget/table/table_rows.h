#pragma once

#include <memory>

// One list of records as the stream delivered it, seen by the table only as row
// indexes: the typed front keeps the records, the engine never copies them.
class TableRows {
public:
    virtual ~TableRows() = default;
    virtual int size() const = 0;
};

// Lets go of a list; the last holder's list is freed on a worker thread, because freeing
// a hundred thousand records at once stalls the UI for milliseconds. Records share their
// data only through atomically counted handles, so any thread may free them.
void releaseTableRows(std::shared_ptr<const TableRows> rows);
