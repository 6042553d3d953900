/*
 * Puts together the stores that server processes share over one database.
 * addSharedStoreSchemaSteps() registers the schema steps they need, and openSharedStores() opens
 * five connections and hands one to each store. It runs no migrations itself, so the tables must
 * exist before the stores are used.
 */
#include "platform/postgres/pg_shared_stores.h"

#include "platform/core/error_codes.h"
#include "platform/postgres/pg_account_records.h"
#include "platform/postgres/pg_connection.h"
#include "platform/postgres/pg_event_records.h"
#include "platform/postgres/pg_key_read_counts.h"
#include "platform/postgres/pg_mail_queue.h"
#include "platform/postgres/pg_storage_index.h"
#include "platform/postgres/schema_migrations.h"

using namespace Qt::StringLiterals;

namespace platform::postgres {

void addSharedStoreSchemaSteps(SchemaMigrations& migrations) {
    migrations.add(QString::fromUtf16(PgAccountRecords::kArea), PgAccountRecords::migrationSteps());
    migrations.add(QString::fromUtf16(PgStorageIndex::kArea), PgStorageIndex::migrationSteps());
    // This area covers the key reads and the sinks' records too, which is why PgKeyReadCounts and
    // PgEventRecords add no steps of their own.
    migrations.add(QString::fromUtf16(PgMailQueue::kArea), PgMailQueue::migrationSteps());
}

Expected<EmbeddedBackend::SharedStores> openSharedStores(const QString& connectionString, BlobPlace blobs,
                                                         const QString& blobsFolder) {
    // Checked before anything is opened, so a wrong setting is reported even when the database
    // cannot be reached.
    if (blobs == BlobPlace::Folder && blobsFolder.isEmpty())
        return Error{errc::kInvalidArgument, u"Stored files kept in a folder need the folder's name"_s};
    PgConnection::Options accounts;
    accounts.applicationName = u"kestrova-server accounts"_s;
    auto accountsConnection = PgConnection::open(connectionString, accounts);
    // Each failed open returns at once, and the connections opened before it are closed as their
    // owners go out of scope.
    if (!accountsConnection) return accountsConnection.error();
    PgConnection::Options storage;
    storage.applicationName = u"kestrova-server storage"_s;
    auto storageConnection = PgConnection::open(connectionString, storage);
    if (!storageConnection) return storageConnection.error();
    // The server's own records share one more connection each: the outbox is used on the
    // event loop, the key reads on the store's worker thread, the sinks on either.
    const auto openRecords = [&](const QString& name) {
        PgConnection::Options options;
        options.applicationName = u"kestrova-server "_s + name;
        return PgConnection::open(connectionString, options);
    };
    auto mails = openRecords(u"mails"_s);
    if (!mails) return mails.error();
    auto keyReads = openRecords(u"key reads"_s);
    if (!keyReads) return keyReads.error();
    auto events = openRecords(u"sinks"_s);
    if (!events) return events.error();
    // Filled only when all five connections are there, so a caller gets a complete set or an
    // error, never some of the stores.
    EmbeddedBackend::SharedStores stores;
    stores.mailQueue = std::make_shared<PgMailQueue>(std::move(*mails));
    stores.keyReads = std::make_shared<PgKeyReadCounts>(std::move(*keyReads));
    stores.events = std::make_shared<PgEventRecords>(std::move(*events));
    stores.accounts = std::make_unique<PgAccountRecords>(std::move(*accountsConnection));
    // The last argument makes the index write bytes into its rows. With BlobPlace::Folder it is
    // false, and the rows then hold only the blob's name and the metadata.
    stores.storageIndex = std::make_unique<PgStorageIndex>(std::move(*storageConnection), blobs == BlobPlace::Database);
    // A folder passed along with BlobPlace::Database is ignored.
    if (blobs == BlobPlace::Folder) stores.blobsFolder = blobsFolder;
    return stores;
}

}  // namespace platform::postgres
