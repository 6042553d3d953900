#pragma once

#include "platform/core/expected.h"
#include "platform/core/subscription.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <vector>

#include <qcoro/qcorotask.h>

namespace platform {
class Clock;
class PushMessages;
}  // namespace platform
namespace platform::firestore {
class Firestore;
class QuerySnapshot;
}  // namespace platform::firestore

namespace server {

// Delivers the push requests that the App adds to "notifications": each new request
// ("pending" or "asap") goes to the push sink and is marked "sent", or "expired" once
// its "ttlSeconds" have passed since "sentAt". A family request reaches only the
// members of an account that owns the device it names; a request for one phone only
// that device's own token or topic. Any other request is marked "refused".
class PushRequests : public QObject {
    Q_OBJECT
public:
    PushRequests(platform::firestore::Firestore& store, platform::PushMessages& push, const platform::Clock& clock,
                 bool followChanges = true, QObject* parent = nullptr);
    ~PushRequests() override;

    // Handles one request: its new status ("sent", "expired", "refused"), or none when
    // it was not waiting.
    QCoro::Task<platform::Expected<std::optional<QString>>> deliver(QString requestId);

    int running() const { return int(busy_.size()); }

    // With several server processes following the same requests (one database), a
    // request is marked "sent" in a transaction before it goes out, so one process
    // delivers it; a process that ends between the two loses that one message rather
    // than every process sending it.
    void setClaimBeforeSending(bool claim) { claimBeforeSending_ = claim; }

private:
    void onRequests(const platform::Expected<platform::firestore::QuerySnapshot>& snapshot);

    platform::firestore::Firestore& store_;
    platform::PushMessages& push_;
    const platform::Clock& clock_;
    std::vector<platform::Subscription> requests_;
    QSet<QString> busy_;
    bool claimBeforeSending_ = false;
};

}  // namespace server
