#include "app/model/user.h"

#include "app/model/record_fields.h"
#include "app/utils/parsing_utils.h"

#include <QStringDecoder>

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::Value;
using platform::ValueMap;

User User::getInstance(const QString& id, UserType userType) {
    return User(id, NotificationSettings::getDefaultSettings(userType, NotificationSettingsType::RECEIVE),
                NotificationSettings::getDefaultSettings(userType, NotificationSettingsType::GENERATE),
                SessionNotificationsSettings());
}

std::optional<QString> User::encode(const std::optional<QString>& pin) {
    if (!pin || pin->trimmed().isEmpty()) return std::nullopt;
    return QString::fromLatin1(pin->toUtf8().toBase64());
}

std::optional<QString> User::decode(const QString& stored) {
    const auto decoded = QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || stored.size() % 4 != 0) return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString pin = utf8.decode(*decoded);
    if (utf8.hasError()) return std::nullopt;
    return pin;
}

platform::Expected<User> User::fromDocumentSnapshot(const QString& id, const ValueMap& map) {
    return guarded([&] {
        auto embedded = [&](QStringView key) { return optionalMap(map, key); };
        const auto session = embedded(u"sessionNotificationsSettings");
        const auto receive = embedded(u"notificationsToReceive");
        const auto generate = embedded(u"notificationsToGenerate");
        User user(id,
                  receive ? NotificationSettings::fromJson(*receive)
                          : NotificationSettings::getDefaultSettings(UserType::ACCOUNT_MANAGER, NotificationSettingsType::RECEIVE),
                  generate ? NotificationSettings::fromJson(*generate)
                           : NotificationSettings::getDefaultSettings(UserType::ACCOUNT_MANAGER, NotificationSettingsType::GENERATE),
                  session ? SessionNotificationsSettings::fromJson(*session) : SessionNotificationsSettings());
        user.accountsMap = RecordFields::map(map, u"accountsMap");
        user.avatarsMap = RecordFields::map(map, u"avatarsMap");
        user.email = optionalText(map, u"email");
        user.googleId = optionalText(map, u"googleId");
        user.metadata = optionalMap(map, u"metadata");
        user.name = text(map, u"name");
        if (const Value* stored = present(map, u"pin"); stored && stored->isText()) user.pin = decode(*stored->asText());
        user.timezoneOffsetHours = ParsingUtils::parseDouble(map, u"timezoneOffsetHours", 0);
        user.notificationsIntervalSeconds = ParsingUtils::parseDouble(map, u"notificationsIntervalSeconds", 0);
        if (auto email = embedded(u"emailNotificationSettings"))
            user.emailNotificationSettings = EmailNotificationSettings::fromJson(*email);
        user.stepsPerToken = ParsingUtils::parseInt(map, u"stepsPerToken", 500);
        if (auto rating = embedded(u"appRatingData")) user.appRatingData = AppRatingData::fromJson(*rating);
        return user;
    });
}

ValueMap User::forRequest() const {
    return ValueMap{
        {u"accountsMap"_s, accountsMap},
        {u"avatarsMap"_s, avatarsMap},
        {u"deviceToken"_s, optionalValue(deviceToken)},
        {u"email"_s, email ? Value(email->toLower()) : Value()},
        {u"googleId"_s, optionalValue(googleId)},
        {u"metadata"_s, optionalValue(metadata)},
        {u"name"_s, name},
        {u"pin"_s, optionalValue(encode(pin))},
        {u"timezoneOffsetHours"_s, timezoneOffsetHours},
        {u"notificationsIntervalSeconds"_s, notificationsIntervalSeconds},
        {u"sessionNotificationsSettings"_s, sessionNotificationsSettings.forRequest()},
        {u"notificationsToReceive"_s, notificationsToReceive.forRequest()},
        {u"notificationsToGenerate"_s, notificationsToGenerate.forRequest()},
        {u"emailNotificationSettings"_s, emailNotificationSettings.forRequest()},
        {u"stepsPerToken"_s, stepsPerToken},
        {u"appRatingData"_s, appRatingData.forRequest()},
    };
}

User User::copyWith(const Changes& c) const {
    User copy = *this;
    keepOr(copy.id, c.id);
    keepOr(copy.accountsMap, c.accountsMap);
    keepOr(copy.avatarsMap, c.avatarsMap);
    keepOr(copy.deviceToken, c.deviceToken);
    if (c.email) copy.email = *c.email;
    if (c.googleId) copy.googleId = *c.googleId;
    keepOr(copy.metadata, c.metadata);
    keepOr(copy.name, c.name);
    keepOr(copy.pin, c.pin);
    keepOr(copy.timezoneOffsetHours, c.timezoneOffsetHours);
    keepOr(copy.notificationsIntervalSeconds, c.notificationsIntervalSeconds);
    keepOr(copy.sessionNotificationsSettings, c.sessionNotificationsSettings);
    keepOr(copy.notificationsToReceive, c.notificationsToReceive);
    keepOr(copy.notificationsToGenerate, c.notificationsToGenerate);
    keepOr(copy.emailNotificationSettings, c.emailNotificationSettings);
    keepOr(copy.stepsPerToken, c.stepsPerToken);
    keepOr(copy.appRatingData, c.appRatingData);
    return copy;
}

bool User::metadataIsTrue(QStringView key) const {
    return metadata && metadata->value(key).asBool() == true;
}

bool operator==(const User& a, const User& b) {
    return a.accountsMap == b.accountsMap && a.avatarsMap == b.avatarsMap && a.deviceToken == b.deviceToken &&
           a.email == b.email && a.googleId == b.googleId && a.metadata == b.metadata && a.name == b.name &&
           a.pin == b.pin && a.timezoneOffsetHours == b.timezoneOffsetHours &&
           a.notificationsIntervalSeconds == b.notificationsIntervalSeconds &&
           a.sessionNotificationsSettings == b.sessionNotificationsSettings &&
           a.notificationsToReceive == b.notificationsToReceive &&
           a.notificationsToGenerate == b.notificationsToGenerate &&
           a.emailNotificationSettings == b.emailNotificationSettings && a.stepsPerToken == b.stepsPerToken &&
           a.appRatingData == b.appRatingData;
}
