#include "app/model/avatar.h"

#include "app/extensions/string_extensions.h"
#include "app/model/record_fields.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::Value;
using platform::ValueMap;

namespace {

QColor translucent(int red, int green, int blue) {
    QColor color(red, green, blue);
    color.setAlphaF(0.24f);
    return color;
}

// Older opaque palette colours are shown as the translucent ones that replaced them.
QColor colourOf(quint32 argb) {
    switch (argb) {
    case 0xFF027CC8u: return Avatar::defaultColor();
    case 0xFF18B24Bu: return translucent(25, 178, 74);
    case 0xFFE91C63u: return translucent(254, 100, 163);
    case 0xFF9CCB3Bu: return translucent(25, 178, 74);
    case 0xFFF0B314u: return translucent(245, 143, 0);
    default: return QColor::fromRgba(argb);
    }
}

qint64 argbOf(const QColor& color) {
    auto byte = [](float channel) { return quint32(std::lround(channel * 255.0)); };
    return qint64(byte(color.alphaF()) << 24 | byte(color.redF()) << 16 | byte(color.greenF()) << 8 |
                  byte(color.blueF()));
}

bool defaultAllowCustomActivities(UserType type) { return type != UserType::ACCOUNT_MANAGER; }

}  // namespace

QColor Avatar::defaultColor() { return translucent(0, 140, 234); }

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
        AvatarFields f;
        f.id = id;
        f.allowances = Allowances::fromJson(RecordFields::map(map, u"allowances"));
        f.debitMoney = integerOr(map, u"debitMoney", 0);
        f.debitTokens = integerOr(map, u"debitTokens", 0);
        f.groupId = text(map, u"groupId");
        f.img = optionalText(map, u"img");
        if (auto argb = optionalInteger(map, u"bgColor")) f.bgColor = colourOf(quint32(*argb));
        f.multiplier = lenientDouble(map, u"multiplier", 1);
        f.name = text(map, u"name");
        f.avatarInitial = textOr(map, u"avatarInitial", QString());
        f.pointsObj = ActivityReward::fromJson(RecordFields::map(map, u"pointsObj"));
        f.timezoneOffsetHours = lenientDouble(map, u"timezoneOffsetHours", 0);
        f.trustLevel = integerOr(map, u"trustLevel", 0);
        f.userId = text(map, u"userId");
        f.illegalMultiplier = lenientDouble(map, u"illegalMultiplier", 1);
        const auto storedType = optionalText(map, u"userType");
        f.userType = storedType ? UserTypeParser::toUserTypeEnum(*storedType).value_or(UserType::CHILD) : UserType::CHILD;
        f.tokenTimeRate = lenientDouble(map, u"tokenTimeRate", 5);
        f.autoLockOnDevice = boolOr(map, u"autoLockOnDevice", false);
        f.autoLockTimeoutSeconds = integerOr(map, u"autoLockTimeoutSeconds", 86400);
        f.allowCreateCustomActivities = optionalBool(map, u"allowCreateCustomActivities");
        return Avatar(std::move(f));
    } catch (const RecordFormatError& error) {
        Avatar avatar(AvatarFields{.id = id, .name = u"Error: "_s + error.message()});
        avatar.parseFailure_ = error.message();
        return avatar;
    }
}

platform::Expected<ValueMap> Avatar::forRequest() const {
    if (parseFailure_) return placeholderWriteRefused(u"Avatar", id, *parseFailure_);
    ValueMap json = toJson();
    json.remove(u"id");
    return json;
}

ValueMap Avatar::toJson() const {
    return ValueMap{{u"id"_s, id},
                    {u"allowances"_s, allowances.forRequest()},
                    {u"debitMoney"_s, debitMoney},
                    {u"debitTokens"_s, debitTokens},
                    {u"groupId"_s, groupId},
                    {u"img"_s, optionalValue(img)},
                    {u"bgColor"_s, argbOf(bgColor)},
                    {u"multiplier"_s, multiplier},
                    {u"illegalMultiplier"_s, illegalMultiplier},
                    {u"name"_s, name},
                    {u"avatarInitial"_s, avatarInitial},
                    {u"pointsObj"_s, pointsObj.forRequest()},
                    {u"timezoneOffsetHours"_s, timezoneOffsetHours},
                    {u"trustLevel"_s, trustLevel},
                    {u"userId"_s, userId},
                    {u"userType"_s, enumName(userType)},
                    {u"tokenTimeRate"_s, tokenTimeRate},
                    {u"autoLockOnDevice"_s, autoLockOnDevice},
                    {u"autoLockTimeoutSeconds"_s, autoLockTimeoutSeconds},
                    {u"allowCreateCustomActivities"_s, allowCreateCustomActivities}};
}

Avatar Avatar::copyWith(const Changes& c) const {
    Avatar copy = *this;
    keepOr(copy.id, c.id);
    if (c.allowances) copy.allowances = *c.allowances;
    keepOr(copy.debitMoney, c.debitMoney);
    keepOr(copy.debitTokens, c.debitTokens);
    keepOr(copy.groupId, c.groupId);
    if (c.img) copy.img = *c.img;
    keepOr(copy.bgColor, c.bgColor);
    keepOr(copy.multiplier, c.multiplier);
    keepOr(copy.name, c.name);
    keepOr(copy.avatarInitial, c.avatarInitial);
    if (c.pointsObj) copy.pointsObj = *c.pointsObj;
    keepOr(copy.timezoneOffsetHours, c.timezoneOffsetHours);
    keepOr(copy.trustLevel, c.trustLevel);
    keepOr(copy.userId, c.userId);
    keepOr(copy.illegalMultiplier, c.illegalMultiplier);
    keepOr(copy.userType, c.userType);
    keepOr(copy.tokenTimeRate, c.tokenTimeRate);
    keepOr(copy.autoLockOnDevice, c.autoLockOnDevice);
    keepOr(copy.autoLockTimeoutSeconds, c.autoLockTimeoutSeconds);
    keepOr(copy.allowCreateCustomActivities, c.allowCreateCustomActivities);
    return copy;
}

QString Avatar::extractIdFromSmartId(const QString& smartId) {
    QString id = smartId;
    const qsizetype at = id.indexOf(u"avat_"_s);
    if (at >= 0) id.remove(at, 5);
    return id;
}

bool Avatar::isCustomCloudImage() const { return img && img->trimmed().toLower().startsWith(u"http"_s); }

QString Avatar::getInitials() const {
    return avatarInitial.isEmpty() ? getShortName(name) : avatarInitial.toUpper();
}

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

bool operator==(const Avatar& a, const Avatar& b) {
    return a.allowances == b.allowances && a.debitMoney == b.debitMoney && a.debitTokens == b.debitTokens &&
           a.groupId == b.groupId && a.img == b.img && a.bgColor == b.bgColor && a.multiplier == b.multiplier &&
           a.name == b.name && a.avatarInitial == b.avatarInitial && a.pointsObj == b.pointsObj &&
           a.timezoneOffsetHours == b.timezoneOffsetHours && a.trustLevel == b.trustLevel && a.userId == b.userId &&
           a.illegalMultiplier == b.illegalMultiplier && a.userType == b.userType &&
           a.tokenTimeRate == b.tokenTimeRate && a.autoLockOnDevice == b.autoLockOnDevice &&
           a.autoLockTimeoutSeconds == b.autoLockTimeoutSeconds &&
           a.allowCreateCustomActivities == b.allowCreateCustomActivities;
}

size_t qHash(const Avatar& avatar, size_t seed) noexcept {
    return qHashMulti(seed, avatar.name, avatar.userId, avatar.groupId, avatar.pointsObj);
}

namespace AvatarListExtension {

std::vector<Avatar> sortByLastSession(const std::vector<Avatar>& avatars, const LastSessions* lastSessions,
                                      const std::optional<QString>& deviceId) {
    if (!lastSessions || !deviceId) return avatars;
    QHash<QString, platform::Timestamp> latest;
    for (auto it = lastSessions->constBegin(); it != lastSessions->constEnd(); ++it) {
        if (!it.value()) continue;
        auto kept = latest.find(it.key().first);
        if (kept == latest.end() || *kept < *it.value()) latest.insert(it.key().first, *it.value());
    }
    auto lastSeen = [&](const Avatar& avatar) -> std::optional<platform::Timestamp> {
        const auto onDevice = lastSessions->constFind({avatar.id, *deviceId});
        if (onDevice != lastSessions->constEnd() && *onDevice) return **onDevice;
        const auto anywhere = latest.constFind(avatar.id);
        if (anywhere != latest.constEnd()) return *anywhere;
        return std::nullopt;
    };
    std::vector<Avatar> sorted = avatars;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const Avatar& a, const Avatar& b) {
        const auto seenA = lastSeen(a);
        const auto seenB = lastSeen(b);
        if (seenA && seenB) return *seenA > *seenB;
        if (seenA || seenB) return seenA.has_value();
        return int(a.userType) > int(b.userType);
    });
    return sorted;
}

}  // namespace AvatarListExtension
