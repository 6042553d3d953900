#pragma once

#include "platform/core/expected.h"
#include "platform/core/subscription.h"
#include "platform/value/value.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <map>
#include <vector>

namespace platform {
class Clock;
class Storage;
}  // namespace platform
namespace platform::firestore {
class Firestore;
class QuerySnapshot;
}  // namespace platform::firestore

namespace server {

// Staff edit the translation table in the per-language collections ("localisations_<code>");
// the App reads published exports. This follows each collection and, once a language has
// been quiet for a short while, publishes its export and manifest entry again, so a
// family's program picks up the new texts at its next check without a restart. A burst of
// edits gives one publication; publishing the same texts twice writes nothing.
class LocalisationPublishing : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kQuietTime{2000};

    LocalisationPublishing(platform::firestore::Firestore& store, platform::Storage& storage,
                           const platform::Clock& clock, QString bucket, QObject* parent = nullptr);
    ~LocalisationPublishing() override;

    // The languages the collections are followed for.
    static const std::vector<QString>& languageCodes();

    // Publishes each changed language whose quiet time has passed on the clock (the timer
    // calls it; tests after moving the clock): how many were written.
    int publishDue();
    // Languages changed and not yet published, and the texts one of them waits with.
    int pending() const { return int(pending_.size()); }
    const platform::ValueList* pendingTexts(const QString& code) const {
        const auto at = pending_.find(code);
        return at == pending_.end() ? nullptr : &at->second.items;
    }

private:
    void onTexts(const QString& code, const platform::Expected<platform::firestore::QuerySnapshot>& snapshot);

    platform::firestore::Firestore& store_;
    platform::Storage& storage_;
    const platform::Clock& clock_;
    QString bucket_;
    std::vector<platform::Subscription> listeners_;
    struct Pending {
        platform::ValueList items;
        qint64 dueMicros = 0;
    };
    std::map<QString, Pending> pending_;
    QTimer timer_;
};

}  // namespace server
