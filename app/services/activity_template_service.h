#pragma once

#include "app/model/activity_template.h"
#include "app/services/record_query.h"
#include "platform/core/subscription.h"
#include "platform/firestore/references.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class FirestoreProvider;
class GlobalDataHolder;
class LogService;

// Activities kept as templates to copy from ("accounts/{id}/activity_templates"), reached
// from the account selected at each call. Writes are not awaited.
class ActivityTemplateService {
public:
    using OnTemplates = std::function<void(const record_query::Records<ActivityTemplate>&)>;

    ActivityTemplateService(FirestoreProvider& firestore, GlobalDataHolder& holder, LogService& log);

    void set(const QString& id, const ActivityTemplate& activityTemplate);
    void remove(const QString& id);  // the Part's `delete`
    // `set` and `remove` awaited: none once the store took it, else the failure's text
    // (also without an account or a usable id).
    QCoro::Task<std::optional<QString>> setAndWait(QString id, ActivityTemplate activityTemplate);
    QCoro::Task<std::optional<QString>> removeAndWait(QString id);
    // Every template (a placeholder left out and logged); errors reach the listener.
    [[nodiscard]] std::optional<platform::Subscription> activityTemplatesStream(OnTemplates onTemplates);

private:
    std::optional<platform::firestore::CollectionReference> templates() const;

    FirestoreProvider& firestore_;
    GlobalDataHolder& holder_;
    LogService& log_;
};
