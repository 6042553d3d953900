#pragma once

#include "app/automation/pending_test.h"
#include "app/utils/file_helpers.h"
#include "platform/core/expected.h"
#include "platform/firestore/references.h"

#include <QString>

#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class FirestoreProvider;

// Where the harness reads its tests: one document per test in a collection, each in the
// tests' JSON form. The export offers one test as a JSON file.
class FirebaseTestStore {
public:
    FirebaseTestStore(FirestoreProvider& firestore, QString collectionName, SaveFileChooser chooser = chooseSaveFile);

    platform::firestore::CollectionReference collection() const;

    // Every test of the collection, in the store's order (the suite name is ignored: the
    // test list filters by suite itself). A document that cannot be read is skipped with
    // a severe line; one without a name or steps silently.
    [[nodiscard]] QCoro::Task<platform::Expected<std::vector<PendingTest>>> testReader(
        std::optional<QString> suiteName, qint64 nowMillis);
    // The test's JSON form saved where the user chooses; only in the web edition.
    [[nodiscard]] QCoro::Task<platform::Expected<void>> testWriter(PendingTest test);

private:
    FirestoreProvider& firestore_;
    QString collectionName_;
    SaveFileChooser chooser_;
};
