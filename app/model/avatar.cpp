/*
 * Turns avatar documents into objects and back through one field table, which also serves copying
 * and comparison, and orders avatars by when they were last seen. A document that fails to read
 * becomes a placeholder that keeps the failure message, and forRequest checks for that message
 * before writing. Defaults that depend on the user type are worked out both in the constructor and
 * in the table's readers, which rely on the type's row coming first.
 */
#include "app/model/avatar.h"

#include "app/extensions/string_extensions.h"
#include "app/model/record_table.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::Value;
using platform::ValueMap;

namespace {

QColor avatarTranslucent(int red, int green, int blue) {
    QColor color(red, green, blue);
    color.setAlphaF(0.24f);
    return color;
}

// Older opaque palette colours are shown as the avatarTranslucent ones that replaced them.
QColor colourOf(quint32 argb) {
    // The whole ARGB value is matched, alpha included, so a colour already stored as translucent
    // takes the default branch unchanged. Two old greens share one replacement, and the next write
    // stores the replacement, not the old value.
    switch (argb) {
    case 0xFF027CC8u: return Avatar::defaultColor();
    case 0xFF18B24Bu: return avatarTranslucent(25, 178, 74);
    case 0xFFE91C63u: return avatarTranslucent(254, 100, 163);
    case 0xFF9CCB3Bu: return avatarTranslucent(25, 178, 74);
    case 0xFFF0B314u: return avatarTranslucent(245, 143, 0);
    default: return QColor::fromRgba(argb);
    }
}

// Rounds each channel to a byte and packs them as 0xAARRGGBB. For the default colour, alpha 0.24 *
// 255 = 61.2 gives 61, and the result is 0x3D008CEA. Shifting in quint32 and widening afterwards
// keeps an opaque colour positive.
qint64 argbOf(const QColor& color) {
    auto byte = [](float channel) { return quint32(std::lround(channel * 255.0)); };
    return qint64(byte(color.alphaF()) << 24 | byte(color.redF()) << 16 | byte(color.greenF()) << 8 |
                  byte(color.blueF()));
}

// Shared by the constructor and the record reader, so built and loaded avatars get the same
// default: false for an account manager, true for every other type.
bool defaultAllowCustomActivities(UserType type) { return type != UserType::ACCOUNT_MANAGER; }

// An unknown or missing type reads as a child.
UserType storedUserType(const ValueMap& map, QStringView key) {
    // The fallback covers absent and unknown text only; a value that is not text raises, and the
    // avatar becomes a placeholder.
    const auto stored = optionalText(map, key);
    return (stored ? UserTypeParser::toUserTypeEnum(*stored) : std::nullopt).value_or(UserType::CHILD);
}

void readColour(Avatar& avatar, const ValueMap& map, QStringView key) {
    // Without a stored colour the constructor's default stays. The cast keeps the low 32 bits, so
    // a stored -1 reads as 0xFFFFFFFF, opaque white.
    if (auto argb = optionalInteger(map, key)) avatar.bgColor = colourOf(quint32(*argb));
}

// Follows the user type (read before it) unless stored.
void readAllowCustomActivities(Avatar& avatar, const ValueMap& map, QStringView key) {
    // Were this row moved above the user type's, the type would still be the constructor's CHILD,
    // and an account manager without the key would read true.
    avatar.allowCreateCustomActivities =
        optionalBool(map, key).value_or(defaultAllowCustomActivities(avatar.userType));
}

// Most rows use the member's name as the key; the longer field form is for rows needing their own
// reader, writer or use flags. A document lacking a required "groupId", "name" or "userId" fails
// as a whole, while an absent "trustLevel" reads 0, not the 10 of AvatarFields.
#define FIELD(name, ...) RECORD_FIELD(Avatar, name, __VA_ARGS__)

// In the order of the written map. The id is the document's, never compared.
constexpr auto kAvatarFields = std::to_array({
    field<Avatar, &Avatar::id, nullptr, &Avatar::Changes::id>(u"id", FieldUse::Write | FieldUse::Copy),
    FIELD(allowances, read::part<Allowances>),
    FIELD(debitMoney, read::integerOr<0>),
    FIELD(debitTokens, read::integerOr<0>),
    FIELD(groupId, read::required<QString>),
    FIELD(img, read::optional<QString>),
    field<Avatar, &Avatar::bgColor, readColour, &Avatar::Changes::bgColor, argbOf>(u"bgColor"),
    FIELD(multiplier, read::lenientDouble<1.0>),
    FIELD(illegalMultiplier, read::lenientDouble<1.0>),
    FIELD(name, read::required<QString>),
    FIELD(avatarInitial, read::textOrEmpty),
    FIELD(pointsObj, read::part<ActivityReward>),
    FIELD(timezoneOffsetHours, read::lenientDouble<0.0>),
    FIELD(trustLevel, read::integerOr<0>),
    FIELD(userId, read::required<QString>),
    FIELD(userType, storedUserType),
    FIELD(tokenTimeRate, read::lenientDouble<5.0>),
    FIELD(autoLockOnDevice, read::boolOr<false>),
    FIELD(autoLockTimeoutSeconds, read::integerOr<86400>),
    FIELD(allowCreateCustomActivities, readAllowCustomActivities),
});

#undef FIELD

}  // namespace

QColor Avatar::defaultColor() { return avatarTranslucent(0, 140, 234); }

// The fallbacks ask f.userType, not the member of that name, which is initialised after allowances
// and would not yet hold a value there.
Avatar::Avatar(AvatarFields f)
    : id(std::move(f.id)),
      allowances(f.allowances ? *f.allowances : Allowances::getInstance(f.userType)),
      debitMoney(f.debitMoney),
      debitTokens(f.debitTokens),
      groupId(std::move(f.groupId)),
      img(std::move(f.img)),
      bgColor(f.bgColor ? *f.bgColor : defaultColor()),
      multiplier(f.multiplier),
      name(std::move(f.name)),
      avatarInitial(std::move(f.avatarInitial)),
      pointsObj(f.pointsObj),
      timezoneOffsetHours(f.timezoneOffsetHours),
      trustLevel(f.trustLevel),
      userId(std::move(f.userId)),
      illegalMultiplier(f.illegalMultiplier),
      userType(f.userType),
      tokenTimeRate(f.tokenTimeRate),
      autoLockOnDevice(f.autoLockOnDevice),
      autoLockTimeoutSeconds(f.autoLockTimeoutSeconds),
      allowCreateCustomActivities(f.allowCreateCustomActivities.value_or(defaultAllowCustomActivities(f.userType))) {}

Avatar Avatar::fromDocumentSnapshot(const QString& id, const ValueMap& map) {
    try {
        Avatar avatar;
        avatar.id = id;
        readFields(avatar, map, kAvatarFields);
        return avatar;
    } catch (const RecordFormatError& error) {
        // Built afresh, so values read before the failure do not end up in the placeholder.
        Avatar avatar(AvatarFields{.id = id, .name = u"Error: "_s + error.message()});
        avatar.parseFailure_ = error.message();
        return avatar;
    }
}

platform::Expected<ValueMap> Avatar::forRequest() const {
    if (parseFailure_) return placeholderWriteRefused(u"Avatar", id, *parseFailure_);
    ValueMap json = toJson();
    // The id's row is marked for writing because toJson needs it; the stored document goes
    // without.
    json.remove(u"id");
    return json;
}

// Has no placeholder check, so a map meant for storage has to come from forRequest.
ValueMap Avatar::toJson() const { return writeFields(*this, kAvatarFields); }

Avatar Avatar::copyWith(const Changes& changes) const { return copyFields(*this, changes, kAvatarFields); }

QString Avatar::extractIdFromSmartId(const QString& smartId) {
    QString id = smartId;
    const qsizetype at = id.indexOf(u"avat_"_s);
    // 5 is the length of "avat_". "avat_12" gives "12", "avat_avat_7" gives "avat_7", and text
    // without the prefix comes back unchanged.
    if (at >= 0) id.remove(at, 5);
    return id;
}

// Case and surrounding spaces do not matter, and "https" matches too; without a picture the answer
// is false.
bool Avatar::isCustomCloudImage() const { return img && img->trimmed().toLower().startsWith(u"http"_s); }

QString Avatar::getInitials() const {
    return avatarInitial.isEmpty() ? getShortName(name) : avatarInitial.toUpper();
}

// The colour is printed in hexadecimal without a prefix, so the default one shows as 3d008cea.
QString Avatar::toString() const {
    auto number = [](double value) { return platform::doubleToString(value); };
    return u"Avatar{id: "_s + id + u", allowances: "_s + platform::Value(allowances.forRequest()).toString() +
           u", debitMoney: "_s + QString::number(debitMoney) + u", debitTokens: "_s + QString::number(debitTokens) +
           u", groupId: "_s + groupId + u", img: "_s + img.value_or(u"null"_s) + u", bgColor: "_s +
           QString::number(argbOf(bgColor), 16) + u", multiplier: "_s + number(multiplier) + u", name: "_s + name +
           u", avatarInitial: "_s + avatarInitial + u", pointsObj: "_s + pointsObj.toString() +
           u", timezoneOffsetHours: "_s + number(timezoneOffsetHours) + u", trustLevel: "_s +
           QString::number(trustLevel) + u", userId: "_s + userId + u", illegalMultiplier: "_s +
           number(illegalMultiplier) + u", userType: "_s + ::toString(userType) + u", tokenTimeRate: "_s +
           number(tokenTimeRate) + u", autoLockOnDevice: "_s + (autoLockOnDevice ? u"true"_s : u"false"_s) +
           u", autoLockTimeoutSeconds: "_s + QString::number(autoLockTimeoutSeconds) +
           u", allowCreateCustomActivities: "_s + (allowCreateCustomActivities ? u"true"_s : u"false"_s) + u"}"_s;
}

bool operator==(const Avatar& a, const Avatar& b) { return sameFields(a, b, kAvatarFields); }

// Four of the compared fields are enough: equal avatars agree on them, and the rest would only
// reduce collisions. The id must stay out, since operator== ignores it.
size_t qHash(const Avatar& avatar, size_t seed) noexcept {
    return qHashMulti(seed, avatar.name, avatar.userId, avatar.groupId, avatar.pointsObj);
}

namespace AvatarListExtension {

std::vector<Avatar> sortByLastSession(const std::vector<Avatar>& avatars, const LastSessions* lastSessions,
                                      const std::optional<QString>& deviceId) {
    if (!lastSessions || !deviceId) return avatars;
    QHash<QString, platform::Timestamp> latest;
    for (auto it = lastSessions->constBegin(); it != lastSessions->constEnd(); ++it) {
        // An entry may exist without an instant; it says nothing about when the avatar was seen.
        if (!it.value()) continue;
        auto kept = latest.find(it.key().first);
        // Keeps the newest instant per avatar whatever the hash's iteration order: from 9:00 on
        // one device and 11:00 on another, 11:00 remains.
        if (kept == latest.end() || *kept < *it.value()) latest.insert(it.key().first, *it.value());
    }
    auto lastSeen = [&](const Avatar& avatar) -> std::optional<platform::Timestamp> {
        const auto onDevice = lastSessions->constFind({avatar.id, *deviceId});
        // A session on the given device wins even over a later one elsewhere: seen here on Monday
        // and elsewhere on Friday, the avatar ranks by Monday.
        if (onDevice != lastSessions->constEnd() && *onDevice) return **onDevice;
        const auto anywhere = latest.constFind(avatar.id);
        if (anywhere != latest.constEnd()) return *anywhere;
        return std::nullopt;
    };
    std::vector<Avatar> sorted = avatars;
    // Stable, so avatars that tie on every rule keep the order they came in.
    std::stable_sort(sorted.begin(), sorted.end(), [&](const Avatar& a, const Avatar& b) {
        const auto seenA = lastSeen(a);
        const auto seenB = lastSeen(b);
        if (seenA && seenB) return *seenA > *seenB;
        // Exactly one of the two was seen, and that one goes first.
        if (seenA || seenB) return seenA.has_value();
        // Compares the enumerators' numeric values, highest first, so reordering UserType would
        // change this list.
        return int(a.userType) > int(b.userType);
    });
    return sorted;
}

}  // namespace AvatarListExtension
