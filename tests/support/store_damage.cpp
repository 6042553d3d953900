/*
 * Puts an SQLite store file into a bad state on purpose, so that tests can see how it is handled.
 * The page damage uses SQL only to find where the table lies, then writes to the file directly,
 * behind SQLite's back; the unclean mark is made through SQL alone.
 */
#include "tests/support/store_damage.h"

#include <QFile>

#include <sqlite3.h>

namespace testing_support {

namespace {
// Gives 0 when the query fails or has no row, which the caller rejects for both values.
int singleInt(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = nullptr;
    int value = 0;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) value = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    return value;
}
}  // namespace

bool damageOneDocumentPage(const QString& storePath) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(storePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return false;
    const int root = singleInt(db, "SELECT rootpage FROM sqlite_master WHERE name = 'documents'");
    const int pageSize = singleInt(db, "PRAGMA page_size");
    sqlite3_close(db);
    // Page 1 holds the schema table, so a real root lies beyond it.
    if (root <= 1 || pageSize <= 0) return false;

    QFile file(storePath);
    // Pages count from 1: with 4096-byte pages, page 5 starts at 4 * 4096 = 16384.
    if (!file.open(QIODevice::ReadWrite) || !file.seek(qint64(root - 1) * pageSize)) return false;
    const QByteArray header = file.read(12);
    // The root must be an interior page (of a table with rowids, or of one without).
    if (header.size() != 12 || (quint8(header[0]) != 0x05 && quint8(header[0]) != 0x02)) return false;
    // Bytes 8 to 11 name the rightmost child page, highest byte first: 00 00 01 02 is page 258.
    const quint32 rightmost =
        (quint32(quint8(header[8])) << 24) | (quint8(header[9]) << 16) | (quint8(header[10]) << 8) | quint8(header[11]);
    if (!file.seek(qint64(rightmost - 1) * pageSize)) return false;
    return file.write(QByteArray(pageSize, '\xee')) == pageSize;
}

bool markUncleanlyClosed(const QString& storePath) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(storePath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, "UPDATE meta SET value = 1 WHERE key = 'open'", nullptr, nullptr, nullptr) == SQLITE_OK;
    // Back to one file, as the store leaves it when closed.
    ok = ok && sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

}  // namespace testing_support
