#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

struct pg_result;

namespace platform::postgres {

// The rows a statement gave, freed when the last copy goes. Rows and columns count from 0.
class PgResult {
public:
    PgResult() = default;
    explicit PgResult(pg_result* result);

    int rows() const;
    int columns() const;
    bool isNull(int row, int column) const;
    // The value as the server sent it (text, or binary when the statement asked for it).
    QByteArray bytes(int row, int column) const;
    QString text(int row, int column) const;
    qint64 int64(int row, int column) const;        // a text-format integer column
    qint64 binaryInt64(int row, int column) const;  // a bigint column of a binary result
    // Rows a command touched (UPDATE, DELETE, INSERT), 0 when it says none.
    qint64 affected() const;
    pg_result* raw() const { return result_.get(); }

private:
    std::shared_ptr<pg_result> result_;
};

}  // namespace platform::postgres
