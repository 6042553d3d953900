#pragma once

// One list of records as the stream delivered it, seen by the table only as row
// indexes: the typed front keeps the records, the engine never copies them.
class TableRows {
public:
    virtual ~TableRows() = default;
    virtual int size() const = 0;
};
