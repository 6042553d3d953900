#pragma once

#include "app/model/release_notification.h"
#include "platform/core/subscription.h"
#include "platform/firestore/references.h"

#include <QString>

#include <functional>
#include <vector>

#include <qcoro/qcorotask.h>

class FirestoreProvider;
class LogService;

// The builds each platform's applications are told about ("release_notification", top
// level). A write never throws: its failure is logged, and its result says whether the
// store took it.
class ReleaseNotificationService {
public:
    using NotificationsCallback = std::function<void(const std::vector<ReleaseNotification>&)>;

    ReleaseNotificationService(FirestoreProvider& firestore, LogService& log);

    platform::firestore::CollectionReference collection() const;

    // True once stored; false (logged) when the store refused or failed.
    [[nodiscard]] QCoro::Task<bool> add(ReleaseNotification notification);
    // Nothing is written for an id that does not name one document.
    [[nodiscard]] QCoro::Task<bool> update(QString id, platform::ValueMap fields);
    [[nodiscard]] QCoro::Task<bool> remove(QString id);

    // Every notification, live, by platform. A failure of the query is logged and the
    // listener keeps its last list; a malformed document is skipped.
    [[nodiscard]] platform::Subscription releaseNotificationsStream(NotificationsCallback onNotifications);

private:
    QCoro::Task<bool> logged(QCoro::Task<platform::Expected<void>> write, QString methodName);

    FirestoreProvider& firestore_;
    LogService& log_;
};
