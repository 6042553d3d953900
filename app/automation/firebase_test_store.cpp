/*
 * Reads tests from a Firestore collection and saves single tests as JSON files. testReader()
 * fetches the whole collection through the listener tracker and passes each document to
 * PendingTest::fromDynamic(); a failed query fails the call, while a bad document costs only
 * itself. testWriter() goes the other way, from toJson() to the file chooser.
 */
#include "app/automation/firebase_test_store.h"

#include "app/automation/automation_console.h"
#include "app/services/firestore_provider.h"
#include "app/utils/firestore_listener_tracker.h"
#include "app/utils/secure_platform.h"
#include "platform/core/error_codes.h"
#include "platform/firestore/firestore.h"
#include "platform/firestore/snapshots.h"
#include "platform/value/value_json.h"

using namespace Qt::StringLiterals;
using platform::Expected;

// The provider is kept by reference and must outlive the store.
FirebaseTestStore::FirebaseTestStore(FirestoreProvider& firestore, QString collectionName, SaveFileChooser chooser)
    : firestore_(firestore), collectionName_(std::move(collectionName)), chooser_(std::move(chooser)) {}

// Asks the provider for its instance on each call, so the store keeps no collection reference of
// its own.
platform::firestore::CollectionReference FirebaseTestStore::collection() const {
    return firestore_.instance().collection(collectionName_);
}

QCoro::Task<Expected<std::vector<PendingTest>>> FirebaseTestStore::testReader(std::optional<QString> suiteName,
                                                                            qint64 nowMillis) {
    (void)suiteName;
    auto tracked = FirestoreListenerTracker::trackFuture<platform::firestore::QuerySnapshot>(
        u"FirebaseTestStore.testReader"_s, collection().get());
    std::vector<PendingTest> tests;
    // When the tracker hands back no future, the result is an empty list and not an error.
    if (!tracked) co_return tests;
    const auto snapshot = co_await std::move(*tracked);
    if (!snapshot) co_return snapshot.error();
    for (const auto& document : snapshot->docs()) {
        // Only plain JSON values reach the tests: stored times and references become text.
        const auto plain = platform::parseJson(platform::toJson(platform::Value(document.data())));
        // A failed parse is put into the same result type, so the check below handles both kinds
        // of failure.
        auto test = plain ? PendingTest::fromDynamic(*plain, nowMillis)
                          : Expected<std::optional<PendingTest>>(plain.error());
        if (!test) {
            AutomationConsole::severe(u"FirebaseTestStore"_s, u"Error in FirebaseTestStore.testReader: "_s +
                                                                  document.id() + u": "_s + test.error().message);
            continue;
        }
        if (*test) tests.push_back(std::move(**test));
    }
    co_return tests;
}

// Elsewhere than on the web it fails before the test is serialised or the chooser is used. The
// file is named after the cleaned test name, and an error from saving is passed on.
QCoro::Task<Expected<void>> FirebaseTestStore::testWriter(PendingTest test) {
    if (!SecurePlatform::isWeb())
        co_return platform::Error{QString(platform::errc::kFailedPrecondition), u"Not implemented"_s};
    const QByteArray bytes = platform::toJson(platform::Value(test.toJson()), platform::JsonStyle::Indented);
    auto saving = saveJsonBytes(bytes, cleanFileName(test.name) + u".json"_s, chooser_);
    const auto saved = co_await std::move(saving);
    if (!saved) co_return saved.error();
    co_return Expected<void>();
}
