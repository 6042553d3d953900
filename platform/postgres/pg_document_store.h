#pragma once

#include "platform/core/expected.h"
#include "platform/firestore/document_store.h"
#include "platform/firestore/index_definition.h"
#include "platform/postgres/pg_connection.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace platform::postgres {

class PgNotificationListener;
class SchemaMigrations;

// The documents in PostgreSQL, shared by every server process that opens the same
// database. One row per document (its path, collection, id, the fields in the
// embedded engine's tagged form and as jsonb for people's tools, create and update
// times, the version of the commit that wrote it), and beside it the order-preserving
// keys of every field (and of the declared composite indexes) that the embedded
// engine's indexes hold: PostgreSQL's own ordering of jsonb cannot give the store's
// order across kinds, byte keys can. Queries read one key range with bound
// parameters and are then matched and ordered by the query's own functions, so both
// engines answer alike. Versions come from a sequence; a commit runs SERIALIZABLE
// and is run again by the engine when another writer got in between. Each commit
// NOTIFYs the paths it wrote; every process hears the others' (watchOtherWriters).
class PgDocumentStore final : public firestore::DocumentStore {
public:
    // The documents' schema steps (area "documents").
    static void addSchemaSteps(SchemaMigrations& migrations);
    // Opens its connections (the schema must be in place: run the migrations first).
    // `indexes` are the declared composite indexes, as the embedded engine reads them.
    static Expected<std::unique_ptr<PgDocumentStore>> open(const QString& connectionString,
                                                           std::vector<firestore::IndexDefinition> indexes);
    ~PgDocumentStore() override;

    Expected<firestore::DocumentPtr> get(const QString& path) override;
    std::vector<Expected<firestore::DocumentPtr>> getMany(const std::vector<QString>& paths) override;
    Expected<std::vector<firestore::DocumentPtr>> runQuery(const firestore::CoreQuery& query) override;
    Expected<std::vector<QString>> collectionsUnder(const QString& documentPath) override;
    Expected<std::vector<QString>> expiredPaths(qint64 nowSeconds) override;
    void dropCaches() override {}

    Expected<void> beginCommit() override;
    Expected<qint64> commitVersion() override;
    Expected<void> commit(const std::vector<Write>& writes) override;
    void abandonCommit() override;
    bool retryCommit(const Error& error) override;

    Expected<void> watchOtherWriters(OtherWrites changed) override;

    // The channel commits are announced on.
    static constexpr char kChannel[] = "document_changes";
    // A payload longer than this names only the version; listeners read its paths back.
    static constexpr qsizetype kMaxPayloadBytes = 7000;

    // For tests: the listening connection's server process, to end it.
    int listenerBackendPid() const;

private:
    PgDocumentStore(QString connectionString, std::unique_ptr<PgConnection> connection,
                    std::vector<firestore::IndexDefinition> indexes);
    Expected<void> ensureOpen();
    // Rows of a read (binary columns), through a statement prepared once per shape.
    Expected<PgResult> readRows(const QByteArray& sql, const PgParams& params);
    // A query whose `__name__` filter names its documents: they are read by their paths.
    Expected<std::vector<firestore::DocumentPtr>> readNamed(const firestore::CoreQuery& query,
                                                            const std::vector<QString>& paths);
    Expected<firestore::DocumentPtr> decodeRow(const QString& path, const QByteArray& body, qint64 version) const;
    Expected<void> writeAll(const std::vector<Write>& writes, qint64 version);
    void heard(const QString& payload, int senderPid);
    void replay();
    Expected<std::vector<QString>> changedPaths(qint64 version);

    QString connectionString_;
    std::unique_ptr<PgConnection> connection_;
    std::vector<firestore::IndexDefinition> indexes_;
    // Statements prepared on the connection, by their text: a read has one of a few
    // shapes, and planning it again for every read costs more than running it.
    QHash<QByteArray, QByteArray> prepared_;
    std::optional<qint64> commitVersion_;  // while a commit runs
    int commitsSincePrune_ = 0;
    int conflicts_ = 0;  // commits lost in a row to other writers

    std::unique_ptr<PgNotificationListener> listener_;
    OtherWrites otherWrites_;
    qint64 lastHeardVersion_ = 0;
    QString watchStartedAt_;  // the database's clock when watching began (text timestamptz)
};

}  // namespace platform::postgres
