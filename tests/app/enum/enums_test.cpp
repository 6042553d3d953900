/*
 * Checks how the app's enums turn into text and back. A table of stored texts runs through five
 * parsers at once, so a row shows which parsers accept a text and also that the others reject it.
 * Later tests cover stored forms, localisation keys, the language lookup with its English
 * fallback, and the title and badge colour of each device verdict. Most checks compare fixed
 * values; the device verdict test first installs its own texts, because the titles are read from
 * the localisation tables.
 */
#include "app/enum/action_type.h"
#include "app/enum/activity_status_enum.h"
#include "app/enum/device_health.h"
#include "app/enum/enum_parser.h"
#include "app/enum/month_type.h"
#include "app/enum/permission_enum.h"
#include "app/enum/recurrence_type.h"
#include "app/enum/transaction_action.h"
#include "app/enum/unlocked_goal_status.h"
#include "app/enum/user_type.h"
#include "tests/app/support/scoped_texts.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One row per stored text: what each parser reads from it (-1: none).
struct ParseCase {
    const char16_t* text;
    int userType, activityStatus, transaction, action, unlockedGoal;
};
class EnumParsers : public testing::TestWithParam<ParseCase> {};

// Flattens an optional enum to its underlying number, with -1 for an empty result. The numbers in
// the table below are therefore enumerator values, and reordering an enum changes the expected
// rows.
template <typename E>
int asIndex(std::optional<E> v) {
    return v ? int(*v) : -1;
}

TEST_P(EnumParsers, ReadStoredForms) {
    const auto& c = GetParam();
    const QString text = QString::fromUtf16(c.text);
    EXPECT_EQ(asIndex(UserTypeParser::toUserTypeEnum(text)), c.userType);
    EXPECT_EQ(asIndex(ActivityStatusParser::toActivityStatusEnum(text)), c.activityStatus);
    EXPECT_EQ(asIndex(TransactionActionParser::toTransactionActionEnum(text)), c.transaction);
    EXPECT_EQ(asIndex(ActionTypeParser::toActionTypeEnum(text)), c.action);
    EXPECT_EQ(asIndex(UnlockedGoalStatusParser::toUnlockedGoalStatus(text)), c.unlockedGoal);
}

constexpr int N = -1;
// Case is ignored by the user type parser ("child", "CHILD" and "Child" all give 0), but
// separators must match: "in progress" gives 2 while "in_progress" gives nothing. The unlocked
// goal parser is stricter: "rejected" gives 2 and "Rejected" none, though the activity parser
// reads both as 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, EnumParsers,
    testing::Values(ParseCase{u"child", 0, N, N, N, N}, ParseCase{u"CHILD", 0, N, N, N, N},
                    ParseCase{u"Child", 0, N, N, N, N}, ParseCase{u"PARENT", N, N, N, N, N},
                    ParseCase{u"in progress", N, 2, N, N, N}, ParseCase{u"IN PROGRESS", N, 2, N, N, N},
                    ParseCase{u"in_progress", N, N, N, N, N}, ParseCase{u"Tokens-To-Gems", N, N, 0, N, N},
                    ParseCase{u"tokens_to_gems", N, N, N, N, N}, ParseCase{u"record deleted", N, N, N, 14, N},
                    ParseCase{u"recordDeleted", N, N, N, N, N}, ParseCase{u"Rejected", N, 0, N, N, N},
                    ParseCase{u"rejected", N, 0, N, N, 2}, ParseCase{u"", N, N, N, N, N}));

TEST(Enums, NamesTextFormsAndStoredForms) {
    EXPECT_EQ(toString(UserType::CHILD), u"UserType.CHILD"_s);
    EXPECT_EQ(ActivityStatusEnumExt::storedForm(ActivityStatusEnum::approval_required), u"Approval Required"_s);
    EXPECT_EQ(TransactionActionExtension::storedForm(TransactionAction::SESSION_FOR_TOKENS), u"session-for-tokens"_s);
    EXPECT_EQ(ActionTypeExt::displayText(ActionType::changeModeRequest), u"Change mode request"_s);
    // Month numbers count from zero, so March is 2, not 3.
    EXPECT_EQ(MonthTypeExt::number(MonthType::MARCH), 2);
    EXPECT_EQ(RecurrenceTypeParser::toRecurrenceTypeEnum(u"weekly"), RecurrenceType::WEEKLY);
    EXPECT_EQ(EnumParser::toCurrencyEnum(u"uah"), CurrencyEnum::UAH);
    // A number is not taken as an enumerator index: a Value holding 3 gives no status.
    EXPECT_EQ(UnlockedGoalStatusParser::toUnlockedGoalStatus(platform::Value(3)), std::nullopt);
}

// Title functions return a table name plus a key instead of finished text, so these checks need no
// loaded texts.
TEST(Enums, TitlesAreLocalisedAddresses) {
    EXPECT_EQ(TransactionActionExtension::titleKey(TransactionAction::SESSION_FOR_TOKENS),
              LocKey(u"transactions"_s, u"action_session_tokens"_s));
    EXPECT_EQ(ActivityStatusEnumExt::titleKey(ActivityStatusEnum::nearly_done), LocKey(u"activity_status"_s, u"Nearly Done"_s));
    EXPECT_EQ(UnlockedGoalStatusExt::parentTitleKey(UnlockedGoalStatus::received), LocKey(u"global"_s, u"provided"_s));
    // Both platforms' location permissions must share one title; comparing the two keys with each
    // other leaves the wording free to change.
    EXPECT_EQ(PermissionEnumExtension::titleKey(PermissionEnum::ANDROID_LOCATION),
              PermissionEnumExtension::titleKey(PermissionEnum::IOS_LOCATION));
    EXPECT_EQ(MonthTypeExt::titleKey(MonthType::MAY), LocKey(u"month_type"_s, u"MAY"_s));
}

TEST(UserTypeEnum, AllowedTypesListEachTypeOnce) {
    const QList<UserType> all{UserType::CHILD, UserType::TRUSTED_CHILD, UserType::ACCOUNT_MANAGER};
    // List equality covers order and length as well, so a type added twice or moved makes this
    // fail.
    EXPECT_EQ(UserTypeEnum::getAllowedTypes(UserType::TRUSTED_CHILD), all);
}

TEST(LangEnum, CodesTitlesAndLists) {
    EXPECT_EQ(LangEnumExt::code(LangEnum::UK), u"uk"_s);
    EXPECT_EQ(LangEnumExt::title(LangEnum::JA), u"日本語 (Alpha)"_s);
    EXPECT_EQ(LangEnumExt::supportedLanguages(),
              (QList<LangEnum>{LangEnum::EN, LangEnum::UK, LangEnum::ES, LangEnum::PT, LangEnum::FR, LangEnum::FI, LangEnum::JA}));
    // German is absent from the supported list above, yet it counts as a super admin language.
    EXPECT_TRUE(LangEnumExt::isSuperAdminLang(LangEnum::DE));
}

struct LangCase {
    const char16_t* text;
    LangEnum expected;
};
class LangFromCode : public testing::TestWithParam<LangCase> {};
// An empty or unknown code gives English instead of an error, and "FR" shows that upper case is
// accepted.
TEST_P(LangFromCode, FallsBackToEnglish) {
    EXPECT_EQ(LangEnumExt::fromLanguageCode(QString::fromUtf16(GetParam().text)), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Codes, LangFromCode,
                         testing::Values(LangCase{u"", LangEnum::EN}, LangCase{u"xx", LangEnum::EN}, LangCase{u"FR", LangEnum::FR},
                                         LangCase{u"uk", LangEnum::UK}, LangCase{u"pt", LangEnum::PT}));

TEST(LangEnum, DeviceLocaleUsesCanonicalSubtags) {
    EXPECT_EQ(LangEnumExt::fromLocaleName(u"in_ID"_s), LangEnum::EN);  // "in" is Indonesian "id"
    // The region is dropped before the lookup: "de_AT" gives German and "pt_BR" Portuguese.
    EXPECT_EQ(LangEnumExt::fromLocaleName(u"de_AT"_s), LangEnum::DE);
    EXPECT_EQ(LangEnumExt::fromLocaleName(u"pt_BR"_s), LangEnum::PT);
    EXPECT_EQ(LangEnumExt::fromLocaleName(u"ja"_s), LangEnum::JA);
}

// The badge and its title, as the devices page, the cards and the health panel show them.
struct DeviceHealthCase {
    DeviceHealth health;
    const char16_t* key;
    // Colour as 0xRRGGBB without an alpha byte; the opacity is kept apart in the next field.
    QRgb colour;
    double alpha;
};
class DeviceHealthLook : public testing::TestWithParam<DeviceHealthCase> {};

TEST_P(DeviceHealthLook, TitleWithAndWithoutTheDeviceAndBadgeColour) {
    const DeviceHealthCase& c = GetParam();
    const QString key = QString::fromUtf16(c.key);
    // The plain key and the one ending in "_device" get different texts, so the result shows which
    // of them title() looked up.
    testing_support::ScopedTexts texts(u"device_health"_s,
                                       {{key, u"Verdict"_s}, {key + u"_device"_s, u"Verdict of {} ({})"_s}});
    EXPECT_EQ(DeviceHealthExt::title(c.health), u"Verdict"_s);
    // Two placeholders and one name: the second "{}" has to stay as it is.
    EXPECT_EQ(DeviceHealthExt::title(c.health, u"Mia's laptop"_s), u"Verdict of Mia's laptop ({})"_s)
        << "the first placeholder takes the name";
    const QColor colour = DeviceHealthExt::bgColor(c.health);
    // QColor::rgb() reports full opacity whatever the colour's alpha is, so the expected value
    // gets 0xFF on top and alpha is checked separately.
    EXPECT_EQ(colour.rgb(), c.colour | 0xFF000000u);
    // The tolerance is needed because QColor stores alpha in integer steps, and 0.1 does not come
    // back exactly.
    EXPECT_NEAR(colour.alphaF(), c.alpha, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Verdicts, DeviceHealthLook,
                         testing::Values(DeviceHealthCase{DeviceHealth::HEALTHY, u"HEALTHY", 0xF3F4F6, 1.0},
                                         DeviceHealthCase{DeviceHealth::NEED_FIXING, u"NEED_FIXING", 0xF8290D, 0.1},
                                         DeviceHealthCase{DeviceHealth::OFFLINE, u"OFFLINE", 0xF0B314, 0.1},
                                         DeviceHealthCase{DeviceHealth::NOT_LOGGED_IN, u"NOT_LOGGED_IN", 0xF8290D, 0.1},
                                         DeviceHealthCase{DeviceHealth::UNTRACKED, u"UNTRACKED", 0xF3F4F6, 1.0}));

}  // namespace
