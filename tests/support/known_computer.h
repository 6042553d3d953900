#pragma once

#include "app/model/allowances.h"
#include "app/model/avatar.h"
#include "app/model/device.h"
#include "app/model/profile.h"
#include "app/model/time_slot.h"
#include "app/model/user.h"
#include "app/services/log_service.h"
#include "platform/auth/auth_client.h"
#include "platform/auth/auth_store.h"
#include "platform/backend/embedded_backend.h"
#include "platform/firestore/firestore.h"
#include "tests/support/test_support.h"

#include <QString>

#include <optional>

#include <gtest/gtest.h>

namespace testing_support {

// What the host tells of the computer `deviceId`, in the form the Linux host writes.
inline QString knownComputerHostInfo(const QString& deviceId) {
    return QStringLiteral(R"({"deviceId":"%1","name":"Mac","platformVersion":"Debian 12","platform":"darwin"})")
        .arg(deviceId);
}

// The family "fam", set up, whose computer "mac" the post-login check finds: the account,
// the child "kid" with time left in her all-day mode "school", the computer's record, and
// the member `email` (user "u1") signed in with the claims that let her in. Her id; nothing (and the test
// failed) when a step failed. The host must answer with `knownComputerHostInfo("mac")`.
inline std::optional<QString> signInOnKnownComputer(platform::EmbeddedBackend& backend,
                                                    const QString& email = QStringLiteral("ann@family.test")) {
    using platform::Value;
    using platform::ValueList;
    using platform::ValueMap;
    const QString password = QStringLiteral("Family-pass-1");
    auto created = run(backend.authStore().createUser(email, password));
    if (!created) {
        ADD_FAILURE() << "the user was not created";
        return std::nullopt;
    }
    const QString uid = created->uid;
    if (!backend.authStore().setCustomClaims(
            uid, ValueMap{{QStringLiteral("account_id"), QStringLiteral("fam")}, {QStringLiteral("email"), email}})) {
        ADD_FAILURE() << "the user's claims were not set";
        return std::nullopt;
    }
    AvatarFields kid;
    kid.name = QStringLiteral("Kid");
    kid.userId = QStringLiteral("u1");
    kid.userType = UserType::CHILD;
    const Day twoHours(7200, 10800, 900);
    kid.allowances = Allowances(twoHours, twoHours, twoHours, twoHours, twoHours, twoHours, twoHours);
    ProfileFields school;
    school.name = QStringLiteral("School");
    school.linkedSmartIds = {QStringLiteral("avat_kid")};
    const Day allDay(86400, 86400, 900);
    school.allowances = Allowances(allDay, allDay, allDay, allDay, allDay, allDay, allDay);
    school.timeSlots = {TimeSlot(TimeSlot::weekdayKeys(), QStringLiteral("00:00:00"), QStringLiteral("00:00:00"),
                                 QStringLiteral("all day"))};
    DeviceFields mac;
    mac.name = QStringLiteral("Mac");
    mac.accountIds = {QStringLiteral("fam")};
    User member{QString(), NotificationSettings{}, NotificationSettings{}, SessionNotificationsSettings{}};
    member.accountsMap.insert(QStringLiteral("fam"), Value(QStringLiteral("owner")));
    member.avatarsMap.insert(QStringLiteral("kid"), Value(uid));
    member.googleId = uid;
    member.name = QStringLiteral("Ann");
    const ValueMap account{
        {QStringLiteral("accountManagers"), Value(ValueList{Value(uid)})},
        {QStringLiteral("activityTemplatesMap"), Value(ValueMap{})},
        {QStringLiteral("featuresEnabled"), Value(ValueList{})},
        {QStringLiteral("googleIds"), Value(ValueList{})},
        {QStringLiteral("groupsMap"), Value(ValueMap{})},
        {QStringLiteral("name"), Value(QStringLiteral("Family"))},
        {QStringLiteral("rateOptions"), Value(ValueMap{{QStringLiteral("gemsIntoOneMoney"), Value(3)},
                                                       {QStringLiteral("tokensIntoOneGem"), Value(20)}})},
        {QStringLiteral("releaseGroup"), Value(ValueList{})},
        {QStringLiteral("verified"), Value(true)}};
    const std::pair<QString, ValueMap> records[] = {
        {QStringLiteral("accounts/fam"), account},
        {QStringLiteral("accounts/fam/avatars/kid"), *Avatar(kid).forRequest()},
        {QStringLiteral("accounts/fam/profiles/school"), *Profile(school).forRequest()},
        {QStringLiteral("devices/mac"), *Device(mac).forRequest()},
        {QStringLiteral("users/u1"), member.forRequest()},
    };
    auto store = backend.serverFirestore();
    for (const auto& [path, data] : records) {
        if (!run(store->doc(path).set(data))) {
            ADD_FAILURE() << "the record " << path.toStdString() << " was not written";
            return std::nullopt;
        }
    }
    if (!run(backend.clients().auth->signInWithEmailAndPassword(email, password))) {
        ADD_FAILURE() << "the user was not signed in";
        return std::nullopt;
    }
    return uid;
}

// How many tracking sessions have started so far: each start is logged once its record
// is stored, so a test waits for it before the back end goes.
inline qsizetype knownComputerSessionStarts() {
    qsizetype starts = 0;
    for (const LogLocalEntity& entry : LogService::instance().buffer())
        if (entry.message.contains(QStringLiteral(" started. Avatar: "))) ++starts;
    return starts;
}

}  // namespace testing_support
