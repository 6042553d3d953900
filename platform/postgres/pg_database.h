#pragma once

#include "platform/core/expected.h"
#include "platform/firestore/firestore.h"

#include <QString>

#include <memory>

namespace platform::postgres {

class SchemaMigrations;

// Every area the server keeps in PostgreSQL adds its schema steps here, so that one
// run at start brings the whole database forward.
SchemaMigrations serverSchema();
// Connects and runs serverSchema()'s steps that the database lacks.
Expected<void> prepareDatabase(const QString& connectionString);

// The document store over the database (prepared first): served like the embedded
// file, with the listeners of this process hearing the other processes' commits.
Expected<std::unique_ptr<firestore::Firestore>> openFirestore(const QString& connectionString,
                                                              firestore::Firestore::Options options);

}  // namespace platform::postgres
