/*
 * Stores, deletes and streams the activity templates of the selected account. Each operation first
 * resolves the collection from the account id held at that moment, so a change of account takes
 * effect at the next call. Writes come in two forms: `set` and `remove` start the store call and
 * return without its outcome, while `setAndWait` and `removeAndWait` suspend until the store
 * answers and return an error text, or none on success.
 */
#include "app/services/activity_template_service.h"

#include "app/services/firestore_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/services/service_reads.h"
#include "app/services/start_logged.h"
#include "platform/core/error_codes.h"
#include "platform/firestore/firestore.h"

using namespace Qt::StringLiterals;
using platform::Expected;
using platform::ValueMap;

namespace {
const QString kActivityTemplateServiceClass = u"ActivityTemplateService"_s;
}

ActivityTemplateService::ActivityTemplateService(FirestoreProvider& firestore, GlobalDataHolder& holder,
                                                 LogService& log)
    : firestore_(firestore), holder_(holder), log_(log) {}

// Empty while no account is selected, so callers test the result before using it. Nothing is
// cached here: a stream already opened stays on the collection it was given.
std::optional<platform::firestore::CollectionReference> ActivityTemplateService::templates() const {
    return service_reads::familyCollection(firestore_.instance(), holder_.accountId.currentValue(),
                                           u"activity_templates"_s);
}

// Without an account or a usable id this returns silently; a caller that must report the outcome
// needs `setAndWait`.
void ActivityTemplateService::set(const QString& id, const ActivityTemplate& activityTemplate) {
    const auto collection = templates();
    if (!collection || !service_reads::isDocumentId(id)) return;
    // Converting before the write means a template that fails here leaves the stored document
    // untouched.
    const auto data = activityTemplate.forRequest();
    if (!data) {
        log_.error(data.error().message,
                   service_reads::origin(kActivityTemplateServiceClass, u"Set activity template"_s));
        return;
    }
    startLogged(collection->doc(id).set(*data), log_, u"ActivityTemplateService.set"_s,
                service_reads::origin(kActivityTemplateServiceClass, u"Set activity template"_s));
}

void ActivityTemplateService::remove(const QString& id) {
    const auto collection = templates();
    if (collection && service_reads::isDocumentId(id))
        startLogged(collection->doc(id).remove(), log_, u"ActivityTemplateService.delete"_s,
                    service_reads::origin(kActivityTemplateServiceClass, u"Delete"_s));
}

// The parameters are taken by value because the coroutine keeps its own copies across the
// suspension. The service itself is not copied and must outlive the task, since `log_` is used
// after the wait.
QCoro::Task<std::optional<QString>> ActivityTemplateService::setAndWait(QString id, ActivityTemplate activityTemplate) {
    const auto collection = templates();
    if (!collection) co_return u"no account is selected"_s;
    if (!service_reads::isDocumentId(id)) co_return u"the template has no id"_s;
    const auto data = activityTemplate.forRequest();
    // A failed conversion goes back to the caller unlogged, unlike in `set`; only a failure from
    // the store is logged here.
    if (!data) co_return data.error().message;
    auto writing = collection->doc(id).set(*data);
    const auto written = co_await std::move(writing);
    if (written) co_return std::nullopt;
    log_.error(written.error().message, service_reads::origin(kActivityTemplateServiceClass, u"Set activity template"_s));
    co_return written.error().message;
}

QCoro::Task<std::optional<QString>> ActivityTemplateService::removeAndWait(QString id) {
    const auto collection = templates();
    if (!collection) co_return std::optional<QString>(u"Delete template error: no account selected"_s);
    if (!service_reads::isDocumentId(id)) co_return std::optional<QString>(u"Delete template error: no document id"_s);
    auto removing = collection->doc(id).remove();
    const auto removed = co_await std::move(removing);
    if (removed) co_return std::nullopt;
    // The log entry carries the operation's name as a prefix, while the caller gets the bare error
    // text.
    log_.error(u"ActivityTemplateService.delete: "_s + removed.error().message,
               service_reads::origin(kActivityTemplateServiceClass, u"Delete"_s));
    std::optional<QString> failure = removed.error().message;
    co_return failure;
}

// None when no account is selected, in which case no listener is started. The reader callback
// captures `this`, so the service must outlive the listening.
std::optional<platform::Subscription> ActivityTemplateService::activityTemplatesStream(OnTemplates onTemplates) {
    const auto collection = templates();
    if (!collection) return std::nullopt;
    return record_query::listen<ActivityTemplate>(
        *collection, u"ActivityTemplateService.activityTemplatesStream"_s,
        [this](const QString& id, const ValueMap& data) -> Expected<ActivityTemplate> {
            // Parsing yields an item even when the document is malformed and keeps the problem
            // inside it. Turning that into an error stops a partly read template from reaching
            // `onTemplates` as a valid one.
            ActivityTemplate item = ActivityTemplate::fromDocumentSnapshot(id, data, log_);
            if (const auto failure = item.readFailure())
                return platform::Error{platform::errc::kInvalidArgument, *failure};
            return item;
        },
        log_, record_query::OnFailure::LogAndSkip, std::move(onTemplates));
}
