/*
 * Builds, reads, writes, copies and compares user records through one table, kUserFields, which
 * ties a member to its map key, its reader or writer and its slot in Changes. Reading, writing,
 * copying and comparing each hand that table to a shared helper, so a new field has to be listed
 * there to take part. In memory the PIN is plain text: it passes through decode when a document is
 * read and through encode when one is written.
 */
#include "app/model/user.h"

#include "app/model/record_table.h"

#include <QStringDecoder>

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::Value;
using platform::ValueMap;

// Both settings arguments have the same type, so swapping them would compile: RECEIVE goes first,
// GENERATE second. Members not passed here keep their initialisers, such as 500 for stepsPerToken.
User User::getInstance(const QString& id, UserType userType) {
    return User(id, NotificationSettings::getDefaultSettings(userType, NotificationSettingsType::RECEIVE),
                NotificationSettings::getDefaultSettings(userType, NotificationSettingsType::GENERATE),
                SessionNotificationsSettings());
}

std::optional<QString> User::encode(const std::optional<QString>& pin) {
    // Trimming only decides whether the PIN is blank; a PIN with text in it is encoded with its
    // outer spaces.
    if (!pin || pin->trimmed().isEmpty()) return std::nullopt;
    return QString::fromLatin1(pin->toUtf8().toBase64());
}

std::optional<QString> User::decode(const QString& stored) {
    const auto decoded = QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Qt accepts Base64 without its padding, so the length is checked too: "MTIzNA==" has 8
    // characters and gives 1234, while "MTIzNA" has 6 and gives none. Empty text passes and gives
    // an empty PIN, not none.
    if (!decoded || stored.size() % 4 != 0) return std::nullopt;
    // Stateless makes a character cut off at the end count as an error instead of being held back
    // for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString pin = utf8.decode(*decoded);
    if (utf8.hasError()) return std::nullopt;
    return pin;
}

namespace {

// Missing, the settings a new account manager starts with.
NotificationSettings storedOrDefault(const ValueMap& map, QStringView key, NotificationSettingsType type) {
    const auto stored = optionalMap(map, key);
    return stored ? NotificationSettings::fromJson(*stored)
                  : NotificationSettings::getDefaultSettings(UserType::ACCOUNT_MANAGER, type);
}
NotificationSettings toReceive(const ValueMap& map, QStringView key) {
    return storedOrDefault(map, key, NotificationSettingsType::RECEIVE);
}
NotificationSettings toGenerate(const ValueMap& map, QStringView key) {
    return storedOrDefault(map, key, NotificationSettingsType::GENERATE);
}

// An unreadable PIN only leaves the user without one.
std::optional<QString> storedPin(const ValueMap& map, QStringView key) {
    const Value* stored = present(map, key);
    return stored && stored->isText() ? User::decode(*stored->asText()) : std::nullopt;
}
Value pinForm(const std::optional<QString>& pin) { return optionalValue(User::encode(pin)); }

// Only the written map is lower-cased; the member keeps the letter case it was given.
Value lowerCased(const std::optional<QString>& email) { return email ? Value(email->toLower()) : Value(); }

#define FIELD(name, ...) RECORD_FIELD(User, name, __VA_ARGS__)

// In the order of the stored map. The id is the document's, never compared.
constexpr auto kUserFields = std::to_array({
    FIELD(accountsMap, read::required<ValueMap>),
    FIELD(avatarsMap, read::required<ValueMap>),
    field<User, &User::deviceToken, nullptr, &User::Changes::deviceToken>(u"deviceToken"),
    field<User, &User::email, read::optional<QString>, &User::Changes::email, lowerCased>(u"email"),
    FIELD(googleId, read::optional<QString>),
    FIELD(metadata, read::optional<ValueMap>),
    FIELD(name, read::required<QString>),
    field<User, &User::pin, storedPin, &User::Changes::pin, pinForm>(u"pin"),
    FIELD(timezoneOffsetHours, read::lenientDouble<0.0>),
    FIELD(notificationsIntervalSeconds, read::lenientDouble<0.0>),
    FIELD(sessionNotificationsSettings, read::partOr<SessionNotificationsSettings>),
    FIELD(notificationsToReceive, toReceive),
    FIELD(notificationsToGenerate, toGenerate),
    FIELD(emailNotificationSettings, read::partOr<EmailNotificationSettings>),
    FIELD(stepsPerToken, read::lenientInt<500>),
    FIELD(appRatingData, read::partOr<AppRatingData>),
    field<User, &User::id, nullptr, &User::Changes::id>(u"id", FieldUse::Copy),
});

#undef FIELD

}  // namespace

// No guard: a mistyped document is an Error for the caller.
platform::Expected<User> User::fromDocumentSnapshot(const QString& id, const ValueMap& map) {
    return guarded([&] {
        User user = getInstance(id, UserType::ACCOUNT_MANAGER);
        readFields(user, map, kUserFields);
        return user;
    });
}

ValueMap User::forRequest() const { return writeFields(*this, kUserFields); }

User User::copyWith(const Changes& changes) const { return copyFields(*this, changes, kUserFields); }

bool User::metadataIsTrue(QStringView key) const {
    // Comparing with true turns absent metadata, a missing key and a value that is not a boolean
    // into false.
    return metadata && metadata->value(key).asBool() == true;
}

bool operator==(const User& a, const User& b) { return sameFields(a, b, kUserFields); }
