/*
 * Turns a background push into a title, a body, a key and a text-only payload and passes them to
 * createNotification(), which shows nothing and answers false. onNotification() is the entry
 * point: it settles the texts first, then builds the key and the payload, and reports the outcome
 * as text.
 */
#include "app/services/mobile_notifications_service.h"

#include "app/services/log_service.h"
#include "app/utils/process_state.h"

#include <exception>
#include <memory>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

namespace {

// Holds the service by pointer, because the process state creates this holder without the two
// arguments the service needs.
struct MobileNotificationsOfState {
    std::unique_ptr<MobileNotificationsService> service;
};

std::optional<QString> mobileNotificationText(const ValueMap& data, QStringView key) {
    const Value* value = data.find(key);
    // A missing key and a stored null both read as absent; a value that is not text is converted
    // to text.
    if (!value || value->isNull()) return std::nullopt;
    if (const QString* text = value->asText()) return *text;
    return value->toString();
}

}  // namespace

MobileNotificationsService::MobileNotificationsService(AppSharedPreferences& preferences, LogService& log)
    : preferences_(preferences), log_(log) {
    (void)preferences_;
}

MobileNotificationsService& MobileNotificationsService::instance(AppSharedPreferences& preferences, LogService& log) {
    auto& piece = ProcessState::current().get<MobileNotificationsOfState>();
    // The arguments matter at the first call alone: the service keeps references to those two
    // objects, so they must outlive it.
    if (!piece.service) piece.service = std::make_unique<MobileNotificationsService>(preferences, log);
    return *piece.service;
}

QCoro::Task<bool> MobileNotificationsService::createNotification(QString notificationKey, QString title, QString body,
                                                                 ValueMap payload) {
    (void)title;
    (void)body;
    (void)payload;
    if (!initialized_) {
        log_.error(
            u"The local-notification component is not initialised; notification "_s + notificationKey + u" skipped"_s,
            ValueMap{{u"Function"_s, u"createNotification"_s}});
        co_return false;
    }
    co_return false;
}

std::optional<QString> MobileNotificationsService::payloadToNotificationKey(const ValueMap& data) {
    const auto context = mobileNotificationText(data, u"notificationContext");
    if (!context) return std::nullopt;
    const auto device = mobileNotificationText(data, u"childDeviceId");
    const auto user = mobileNotificationText(data, u"childUserId");
    // It takes both ids or neither. Context "limit", device "d1" and user "u1" give "limit_d1_u1";
    // without the user the key is just "limit".
    if (device && user) return *context + u"_"_s + *device + u"_"_s + *user;
    return context;
}

QCoro::Task<QString> MobileNotificationsService::onNotification(RemotePushMessage message,
                                                                MobileNotificationsService& service) {
    try {
        // Title and body fall back to the data separately, so one may come from each part. A blank
        // title in the notification part does not fall back and is refused below.
        const std::optional<QString> title =
            message.hasNotification && message.title ? message.title : mobileNotificationText(message.data, u"title");
        const std::optional<QString> body =
            message.hasNotification && message.body ? message.body : mobileNotificationText(message.data, u"body");
        if (!title || !body || title->trimmed().isEmpty() || body->trimmed().isEmpty())
            co_return u"Title or body is/are invalid "_s + title.value_or(u"null"_s) + u"/"_s +
                body.value_or(u"null"_s);
        const QString key = payloadToNotificationKey(message.data).value_or(QString());
        ValueMap payload;
        // The payload carries text values, and a null turns into the word "null" so that its key
        // is kept.
        for (const auto& [entry, value] : message.data)
            payload.insert(entry, Value(mobileNotificationText(message.data, entry).value_or(u"null"_s)));
        auto shown = service.createNotification(key, *title, *body, std::move(payload));
        co_return (co_await std::move(shown)) ? u"Success"_s : u"Something went wrong"_s;
    } catch (const std::exception& error) {
        co_return u"Error: "_s + QString::fromUtf8(error.what());
    }
}
