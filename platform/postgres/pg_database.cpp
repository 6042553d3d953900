/*
 * Brings the PostgreSQL schema up to date and builds the document store on top of it, passing the
 * first error back to the caller.
 */
#include "platform/postgres/pg_database.h"

#include "platform/postgres/pg_connection.h"
#include "platform/postgres/pg_document_store.h"
#include "platform/postgres/pg_shared_stores.h"
#include "platform/postgres/schema_migrations.h"

namespace platform::postgres {

SchemaMigrations serverSchema() {
    SchemaMigrations migrations;
    PgDocumentStore::addSchemaSteps(migrations);
    addSharedStoreSchemaSteps(migrations);  // the accounts and the storage
    return migrations;
}

Expected<void> prepareDatabase(const QString& connectionString) {
    // This connection serves the schema run alone and closes on return; the store opens its own.
    auto connection = PgConnection::open(connectionString);
    if (!connection) return connection.error();
    return serverSchema().run(**connection);
}

Expected<std::unique_ptr<firestore::Firestore>> openFirestore(const QString& connectionString,
                                                              firestore::Firestore::Options options) {
    // Must come first: PgDocumentStore::open() refuses a database whose "documents" schema is
    // below version 1.
    if (auto prepared = prepareDatabase(connectionString); !prepared) return prepared.error();
    // The indexes are read here, before `options` is moved away below.
    auto store = PgDocumentStore::open(connectionString, options.indexes);
    if (!store) return store.error();
    return firestore::Firestore::overStore(std::move(*store), std::move(options));
}

}  // namespace platform::postgres
