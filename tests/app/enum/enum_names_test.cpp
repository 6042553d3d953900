// The names of every enum declared with KESTROVA_ENUM, as they are stored and sent.
// They are listed in enum_names.json beside this file, so that a change of the
// declaration mechanism (or of a declaration) cannot change a stored name unnoticed.

#include "app/enum/action_type.h"
#include "app/enum/activity_status_enum.h"
#include "app/enum/app_style_enum.h"
#include "app/enum/consequences_type.h"
#include "app/enum/currency_enum.h"
#include "app/enum/custom_header_dismissed_type.h"
#include "app/enum/device_health.h"
#include "app/enum/ga_events.h"
#include "app/enum/help_target_screen.h"
#include "app/enum/month_type.h"
#include "app/enum/network_status_enum.h"
#include "app/enum/permission_enum.h"
#include "app/enum/platform_enum.h"
#include "app/enum/recurrence_type.h"
#include "app/enum/registered_avatars_group.h"
#include "app/enum/reward_size_enum.h"
#include "app/enum/toast_type.h"
#include "app/enum/transaction_action.h"
#include "app/enum/unlocked_goal_status.h"
#include "app/enum/user_type.h"
#include "app/extensions/custom_date_range.h"
#include "app/model/account.h"
#include "app/model/calendar/calendar_status.h"
#include "app/model/concrete_type.h"
#include "app/model/device.h"
#include "app/model/notification_entity.h"
#include "app/model/notification_settings.h"
#include "app/model/rule/mode_rule.h"
#include "app/model/session_status.h"
#include "app/model/web_manage_mode.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/log_level.h"
#include "app/utils/lang_enum.h"
#include "platform/value/value_json.h"
#include "tests/support/test_support.h"

#include <QFile>

#include <gtest/gtest.h>

#include <tuple>

using namespace Qt::StringLiterals;

namespace {

using DeclaredEnums = std::tuple<
    ActionType, ActivityStatusEnum, AppStyleEnum, ConsequencesType, CurrencyEnum,
    CustomHeaderDismissedType, DeviceHealth, GaEvents, HelpTargetScreen, LangEnum, MonthType,
    NetworkStatusEnum, PermissionEnum, PlatformEnum, RecurrenceType, RegisteredAvatarsGroup,
    RewardSizeEnum, ToastType, TransactionAction, UnlockedGoalStatus, UserType, LogLevel, LogDebugName,
    AppSharedKeys, DateSelectionType, WebManageMode, AppsManageMode, AccountFeatures, NotificationStatus,
    NotificationNotifyAs, NotificationType, DeviceUsageType, LocationAccuracyTier, SessionStatusEnum,
    NotificationSettingsType, ConcreteType, ModeRuleType, CalendarStatus, ScheduleTimeType>;

// Returns an empty map when the file cannot be opened, does not parse or is not a JSON object. The
// test asserts that the map is not empty, so none of these cases can pass as having nothing to
// compare.
platform::ValueMap expectedNames() {
    QFile file(QString::fromUtf8(KESTROVA_SOURCE_DIR) + u"/tests/app/enum/enum_names.json");
    if (!file.open(QIODevice::ReadOnly)) return {};
    const auto parsed = platform::parseJson(QByteArrayView(file.readAll()));
    return parsed && parsed->asMap() ? *parsed->asMap() : platform::ValueMap();
}

// The length is passed along, so the view does not need a terminating null.
QString text(std::u16string_view view) { return QString::fromUtf16(view.data(), qsizetype(view.size())); }

// What is wrong with one enum's names, one line each.
template <typename E>
QStringList faultsOf(const platform::ValueMap& expected) {
    // The type's declared name is the key under which the JSON file lists its names.
    const QString type = text(EnumNames<E>::typeName);
    const platform::Value* listed = expected.find(type);
    // Without a list there is nothing to compare, so this one fault is returned at once.
    if (!listed || !listed->asList()) return {type + u": not listed in enum_names.json"};
    QStringList names;
    // An entry that is not text is kept in its printed form. It then shows up as a difference
    // instead of silently shortening the list.
    for (const platform::Value& name : *listed->asList()) names.append(name.asText() ? *name.asText() : name.toString());
    QStringList faults;
    QStringList declared;
    for (E value : enumValues<E>()) {
        // Collected in the order of enumValues(), which the comparison below depends on.
        declared.append(enumName(value));
        // Names are read back with their letter case kept.
        if (parseEnumByName<E>(enumName(value), Qt::CaseSensitive) != value)
            faults.append(type + u": " + enumName(value) + u" does not read back");
    }
    // Compares whole lists, so a missing, added, renamed or moved name is a fault. Declared names
    // A,B against a listed B,A fail although the sets are equal.
    if (declared != names) faults.append(type + u": names " + declared.join(u',') + u" instead of " + names.join(u','));
    return faults;
}

// Collects the faults of all enums before failing, so one run reports everything that differs. A
// new enum needs both an entry in DeclaredEnums and a list in the JSON file.
TEST(EnumNames, EveryDeclaredEnumKeepsItsStoredNamesAndReadsThemBack) {
    const platform::ValueMap expected = expectedNames();
    ASSERT_FALSE(expected.isEmpty()) << "enum_names.json was not found under " KESTROVA_SOURCE_DIR;
    QStringList faults;
    QStringList checked;
    // The tuple only carries types: each element is a value-initialized enum whose value is
    // ignored, and decltype picks the matching faultsOf(). The comma fold runs from left to right,
    // so faults appear in the order of the tuple.
    std::apply([&](auto... tag) { ((faults += faultsOf<decltype(tag)>(expected)), ...); }, DeclaredEnums{});
    std::apply([&](auto... tag) { ((checked += text(EnumNames<decltype(tag)>::typeName)), ...); }, DeclaredEnums{});
    // The check in the other direction: a type that is still listed in the file but has been
    // dropped from DeclaredEnums is reported too.
    for (const QString& listed : expected.keys())
        if (!checked.contains(listed)) faults.append(listed + u": listed in enum_names.json but not checked here");
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

}  // namespace
