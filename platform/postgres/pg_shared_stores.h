#pragma once

#include "platform/backend/embedded_backend.h"
#include "platform/core/expected.h"

#include <QString>

namespace platform::postgres {

class SchemaMigrations;

// Where the storage's bytes are kept when the server runs over PostgreSQL.
enum class BlobPlace {
    Database,  // in the objects' rows (bytea): nothing else to share
    Folder,    // as files in a folder every server process mounts
};

// The schema steps of the accounts, the storage and the server's own records (mails,
// key reads, sinks), added after the documents'.
void addSharedStoreSchemaSteps(SchemaMigrations& migrations);

// The accounts, the storage index and the server's own records over the database (its
// schema in place), with connections of their own, for EmbeddedBackend::useSharedStores. `blobsFolder` is
// where the bytes go with BlobPlace::Folder.
Expected<EmbeddedBackend::SharedStores> openSharedStores(const QString& connectionString, BlobPlace blobs,
                                                         const QString& blobsFolder);

}  // namespace platform::postgres
