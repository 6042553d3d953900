/*
 * Turns store snapshots into delayed publications. Each language has a listener that hands its
 * snapshots to onTexts, which keeps the latest readable texts in pending_ with a due time and
 * restarts the one shared timer. When the timer fires, publishDue exports the languages that are
 * due and starts the timer again if others remain.
 */
#include "server/reactions/localisation_publishing.h"

#include "platform/core/clock.h"
#include "platform/firestore/firestore.h"
#include "server/seed/english_seed.h"

#include <QDebug>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;

namespace server {

const std::vector<QString>& LocalisationPublishing::languageCodes() {
    static const std::vector<QString> codes = {u"en"_s, u"uk"_s, u"es"_s, u"pt"_s,
                                               u"de"_s, u"fr"_s, u"fi"_s, u"ja"_s};
    return codes;
}

LocalisationPublishing::LocalisationPublishing(platform::firestore::Firestore& store, platform::Storage& storage,
                                               const platform::Clock& clock, QString bucket, QObject* parent)
    : QObject(parent), store_(store), storage_(storage), clock_(clock), bucket_(std::move(bucket)) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { publishDue(); });
    for (const QString& code : languageCodes())
        listeners_.push_back(store_.collection(u"localisations_"_s + code)
                                 .snapshots([this, code](const platform::Expected<platform::firestore::QuerySnapshot>& s) {
                                     onTexts(code, s);
                                 }));
}

// Members are destroyed in reverse order of declaration, so without this the timer and pending_
// would go while the listeners, whose callbacks use both, still stood.
LocalisationPublishing::~LocalisationPublishing() { listeners_.clear(); }

void LocalisationPublishing::onTexts(const QString& code,
                                     const platform::Expected<platform::firestore::QuerySnapshot>& snapshot) {
    if (!snapshot) {
        qWarning().noquote() << u"The texts of "_s + code + u" cannot be followed: "_s + snapshot.error().message;
        return;
    }
    ValueList items;
    for (const auto& doc : snapshot->docs()) {
        const Value& page = doc.data().value(u"pageKey");
        const Value& key = doc.data().value(u"textKey");
        const Value& value = doc.data().value(u"value");
        // A document the App could not read is left out rather than spoiling the export.
        if (!page.asText() || !key.asText() || !value.asText()) continue;
        items.emplace_back(ValueList{page, key, value});
    }
    // A language nobody has written yet has nothing to publish.
    if (items.empty() && !pending_.count(code)) return;
    // Replaces the whole entry, so only the newest texts wait and the quiet time begins again. An
    // empty list gets this far only when an entry already waits, and then takes its place.
    pending_[code] = {std::move(items),
                      clock_.nowMicros() + std::chrono::duration_cast<std::chrono::microseconds>(kQuietTime).count()};
    // Restarting delays the check for the other languages as well: with "en" changed at 0 s and
    // "de" at 1.5 s, the timer fires at about 3.5 s and publishes both, though "en" was due at 2
    // s.
    timer_.start(kQuietTime);
}

int LocalisationPublishing::publishDue() {
    const qint64 now = clock_.nowMicros();
    int written = 0;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->second.dueMicros > now) {
            ++it;
            continue;
        }
        const auto published =
            publishLocalisationExport(storage_, bucket_, it->first, localisationExportOf(it->second.items));
        if (!published)
            qWarning().noquote() << u"Publishing the texts of "_s + it->first + u" failed: "_s +
                                        published.error().message;
        else if (*published)
            ++written;
        // The entry goes whatever the outcome, and erase returns the next iterator, which is why
        // the loop header does not advance it.
        it = pending_.erase(it);
    }
    // What is not due yet waits for its own quiet time.
    if (!pending_.empty()) timer_.start(kQuietTime);
    return written;
}

}  // namespace server
