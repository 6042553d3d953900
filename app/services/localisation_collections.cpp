/*
 * Reads and writes translation texts in Firestore, with one collection per language. Queries start
 * from collectionRef, and documents that come back are decoded with the language the caller asked
 * for. The live stream and the one-off read of a whole collection both go through
 * FirestoreListenerTracker and share read() for decoding.
 */
#include "app/services/localisation_collections.h"

#include "app/utils/firestore_listener_tracker.h"

using namespace Qt::StringLiterals;
using platform::Expected;
using platform::firestore::QuerySnapshot;

platform::firestore::CollectionReference LocalisationCollections::collectionRef(LangEnum language) const {
    return firestore_.collection(collectionName(language));
}

// All or nothing: the first document that fails to decode ends the loop, so one bad document among
// 200 yields its error and no texts. An empty collection is a success with an empty list.
Expected<std::vector<LocalisationNew>> LocalisationCollections::read(LangEnum language, const QuerySnapshot& snapshot) {
    std::vector<LocalisationNew> texts;
    for (const auto& doc : snapshot.docs()) {
        auto text = LocalisationNew::fromJson(language, doc.data());
        if (!text) return text.error();
        texts.push_back(std::move(*text));
    }
    return texts;
}

QCoro::Task<Expected<std::optional<LocalisationNew>>> LocalisationCollections::getById(QString id, LangEnum language) const {
    auto read = collectionRef(language).doc(id).get();
    const auto snapshot = co_await std::move(read);
    if (!snapshot) co_return snapshot.error();
    // A missing document is a success without a value, so callers test the error first and the
    // optional second.
    if (!snapshot->exists()) co_return std::optional<LocalisationNew>();
    auto text = LocalisationNew::fromJson(language, snapshot->data());
    if (!text) co_return text.error();
    co_return std::optional<LocalisationNew>(std::move(*text));
}

QCoro::Task<Expected<void>> LocalisationCollections::save(LocalisationNew text) const {
    // The text's own locale picks the collection, and merging keeps stored fields that toJson does
    // not write.
    auto write = collectionRef(text.locale).doc(text.id()).set(text.toJson(), platform::firestore::SetOptions::merged());
    co_return co_await std::move(write);
}

QCoro::Task<Expected<void>> LocalisationCollections::remove(QString id, LangEnum language) const {
    auto removal = collectionRef(language).doc(id).remove();
    co_return co_await std::move(removal);
}

platform::Subscription LocalisationCollections::stream(LangEnum language, TextsCallback callback) const {
    const auto query = collectionRef(language);
    // The query is captured by value, so the source stays usable after this method has returned.
    FirestoreListenerTracker::Source<QuerySnapshot> source = [query](FirestoreListenerTracker::Callback<QuerySnapshot> cb) {
        return query.snapshots(cb);
    };
    auto tracked = FirestoreListenerTracker::track<QuerySnapshot>(u"LocalisationServiceNew.stream"_s, source);
    if (!tracked) return {};
    return tracked([language, callback](const Expected<QuerySnapshot>& snapshot) {
        if (!snapshot) {
            callback(snapshot.error());
            return;
        }
        callback(read(language, *snapshot));
    });
}

QCoro::Task<Expected<std::vector<LocalisationNew>>> LocalisationCollections::getAllByLang(LangEnum language) const {
    auto tracked = FirestoreListenerTracker::trackFuture<QuerySnapshot>(u"LocalisationServiceNew.getAllByLang"_s,
                                                                          collectionRef(language).get());
    // When the tracker hands back no task, the result is an empty list, not an error.
    if (!tracked) co_return std::vector<LocalisationNew>();
    const auto snapshot = co_await std::move(*tracked);
    if (!snapshot) co_return snapshot.error();
    co_return read(language, *snapshot);
}
