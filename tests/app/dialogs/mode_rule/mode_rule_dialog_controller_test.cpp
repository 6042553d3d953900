/*
 * Checks the validation of a mode rule against the other rules: which error text it gets, or
 * nullopt when it passes. The controller is tested without a dialog and with a fixed clock.
 * `validate` looks at the required choices first, then at clashes among the rule's own calendars,
 * then at clashes with related rules, and reports the first failure. The helpers build rules that
 * are complete and related to one another, so each test changes just the part it is about.
 */
#include "app/dialogs/mode_rule/mode_rule_dialog_controller.h"
#include "app/utils/loc_key.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Both the start of the calendars and the controller's present moment, so the results do not
// depend on the day the tests run.
const platform::Timestamp kRuleCheckStart{1'767'225'600, 0};  // 1 January 2026, 00:00 UTC

// A weekly calendar on one weekday, all day, named by `title`.
Calendar ruleCheckWeekly(const QString& id, const QString& title, const QString& day) {
    // Two of these clash when they share a weekday and do not when their weekdays differ, which is
    // the one property the tests need.
    return Calendar(id, title, kRuleCheckStart, std::nullopt, {CalendarTimeSlot::instance()}, RecurrenceType::WEEKLY,
                    {day});
}

// The modes, avatars and devices are the same each time, so two rules of one type with different
// ids are related until a test changes one of them.
ModeRule ruleCheckRule(std::optional<QString> id, std::vector<Calendar> calendars,
                       ModeRuleType type = ModeRuleType::ALLOWED) {
    ModeRule rule = ModeRule::instance();
    rule.id = std::move(id);
    rule.name = u"Rule"_s;
    rule.ruleType = type;
    rule.modes = {u"m1"_s};
    rule.avatars = {u"a1"_s};
    rule.devices = {u"d1"_s};
    rule.calendars = std::move(calendars);
    return rule;
}

QString ruleCheckText(const QString& key) { return locText(u"mode_rule_dialog"_s, key); }

// The message names a single calendar: the earlier one when a rule clashes with itself, the other
// rule's when two rules clash.
QString ruleCheckOverlap(const QString& title) {
    return ruleCheckText(u"error_calendar_overlap"_s).replace(u"{name}"_s, title);
}

ModeRuleDialogController ruleCheckController() {
    return ModeRuleDialogController([] { return kRuleCheckStart; });
}

TEST(ModeRuleDialogControllerTest, ChecksInOrderAndStopsAtTheFirstFailure) {
    const ModeRuleDialogController controller = ruleCheckController();
    // The rule starts with several faults at once and they are mended one by one, so each check
    // shows that the next error was waiting behind the one before.
    ModeRule rule = ruleCheckRule(u"r"_s, {});
    rule.modes.clear();
    rule.avatars.clear();
    // Nothing chosen and no calendar: the modes are named first.
    EXPECT_EQ(controller.validate({}, rule), ruleCheckText(u"error_no_mode_selected"_s));
    rule.modes = {u"m1"_s};
    EXPECT_EQ(controller.validate({}, rule), ruleCheckText(u"error_no_avatar_selected"_s));
    rule.avatars = {u"a1"_s};
    rule.devices.clear();
    EXPECT_EQ(controller.validate({}, rule), ruleCheckText(u"error_no_device_selected"_s));
    // "ALL" counts as a chosen device, so validation moves on to the calendars.
    rule.devices = {u"ALL"_s};
    EXPECT_EQ(controller.validate({}, rule), ruleCheckText(u"error_no_calendar"_s));

    // The rule's own clash is reported before any other rule is looked at.
    rule.calendars = {ruleCheckWeekly(u"c1"_s, u"Own Monday"_s, u"Mon"_s),
                      ruleCheckWeekly(u"c2"_s, u"Own Monday again"_s, u"Mon"_s)};
    const ModeRule other = ruleCheckRule(u"o"_s, {ruleCheckWeekly(u"o1"_s, u"Their Monday"_s, u"Mon"_s)});
    EXPECT_EQ(controller.validate({other}, rule), ruleCheckOverlap(u"Own Monday"_s));

    rule.calendars = {ruleCheckWeekly(u"c1"_s, u"Own Monday"_s, u"Mon"_s)};
    EXPECT_EQ(controller.validate({other}, rule), ruleCheckOverlap(u"Their Monday"_s));
    // A Tuesday meets none of the Mondays, so the same pair of rules now passes.
    rule.calendars = {ruleCheckWeekly(u"c1"_s, u"Own Tuesday"_s, u"Tue"_s)};
    EXPECT_EQ(controller.validate({other}, rule), std::nullopt);
}

// `change` gets two rules that are alike but for their ids and calendars, so a case states just
// the difference that matters.
struct RelatedRuleCase {
    const char* name;
    std::function<void(ModeRule& edited, ModeRule& other)> change;
    bool related;
};

class ModeRuleRelatednessTest : public ::testing::TestWithParam<RelatedRuleCase> {};

// Two rules with clashing Monday calendars: the clash is reported exactly when they are related.
TEST_P(ModeRuleRelatednessTest, AClashCountsOnlyWithARelatedRule) {
    ModeRule edited = ruleCheckRule(u"r"_s, {ruleCheckWeekly(u"c1"_s, u"Mine"_s, u"Mon"_s)});
    ModeRule other = ruleCheckRule(u"o"_s, {ruleCheckWeekly(u"o1"_s, u"Theirs"_s, u"Mon"_s)});
    GetParam().change(edited, other);
    // Tested directly and then through `validate`. The calendars clash in each case, so the
    // relation alone decides whether an error comes out.
    EXPECT_EQ(ModeRuleDialogController::isRelated(other, edited), GetParam().related);
    const std::optional<QString> error = ruleCheckController().validate({other}, edited);
    EXPECT_EQ(error, GetParam().related ? std::optional(ruleCheckOverlap(u"Theirs"_s)) : std::nullopt);
}

// Rules are related when they have the same type, are not the same stored rule, and meet in modes,
// avatars and devices all at once. "ALL" on either side meets any list, even beside an id: m9 and
// ALL against m2 counts although no id is shared. Being disabled makes no difference.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModeRuleRelatednessTest,
    ::testing::Values(
        RelatedRuleCase{"SameLists", [](ModeRule&, ModeRule&) {}, true},
        RelatedRuleCase{"OtherNamesAllAvatars", [](ModeRule&, ModeRule& o) { o.avatars = {u"ALL"_s}; }, true},
        RelatedRuleCase{"EditedNamesAllAvatars",
                        [](ModeRule& e, ModeRule& o) {
                            e.avatars = {u"ALL"_s};
                            o.avatars = {u"a2"_s};
                        },
                        true},
        RelatedRuleCase{"AllBesideAnId",
                        [](ModeRule& e, ModeRule& o) {
                            e.modes = {u"m9"_s, u"ALL"_s};
                            o.modes = {u"m2"_s};
                        },
                        true},
        RelatedRuleCase{"OneCommonModeAmongOthers", [](ModeRule&, ModeRule& o) { o.modes = {u"m2"_s, u"m1"_s}; },
                        true},
        RelatedRuleCase{"OtherAvatar", [](ModeRule&, ModeRule& o) { o.avatars = {u"a2"_s}; }, false},
        RelatedRuleCase{"OtherMode", [](ModeRule&, ModeRule& o) { o.modes = {u"m2"_s}; }, false},
        RelatedRuleCase{"OtherDevice", [](ModeRule&, ModeRule& o) { o.devices = {u"d2"_s}; }, false},
        RelatedRuleCase{"OtherTypeEvenWithAll",
                        [](ModeRule& e, ModeRule& o) {
                            // All three lists meet through "ALL", so the type is the one thing
                            // that keeps the rules apart.
                            o.ruleType = ModeRuleType::RESTRICTED;
                            e.avatars = e.modes = e.devices = {u"ALL"_s};
                        },
                        false},
        RelatedRuleCase{"ItsOwnStoredCopy", [](ModeRule&, ModeRule& o) { o.id = u"r"_s; }, false},
        RelatedRuleCase{"NewRuleBesideAStoredOneWithoutId",
                        [](ModeRule& e, ModeRule& o) {
                            // Two empty ids compare equal as optionals, yet they must not be taken
                            // for the same rule.
                            e.id.reset();
                            o.id.reset();
                        },
                        true},
        RelatedRuleCase{"DisabledStillCounts", [](ModeRule&, ModeRule& o) { o.enabled = false; }, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModeRuleDialogControllerTest, TwoOtherRulesThatClashDoNotStopARuleThatClashesWithNeither) {
    const ModeRule first = ruleCheckRule(u"o1"_s, {ruleCheckWeekly(u"x1"_s, u"First Monday"_s, u"Mon"_s)});
    const ModeRule second = ruleCheckRule(u"o2"_s, {ruleCheckWeekly(u"x2"_s, u"Second Monday"_s, u"Mon"_s)});
    // The two Monday rules clash with each other, but validation concerns the edited rule, and its
    // Tuesday meets neither.
    const ModeRule edited = ruleCheckRule(u"r"_s, {ruleCheckWeekly(u"c1"_s, u"Tuesday"_s, u"Tue"_s)});
    EXPECT_EQ(ruleCheckController().validate({first, second}, edited), std::nullopt);

    // Once the rule's own time meets them, the first in the family's order is named.
    const ModeRule clashing = ruleCheckRule(u"r"_s, {ruleCheckWeekly(u"c1"_s, u"Monday"_s, u"Mon"_s)});
    EXPECT_EQ(ruleCheckController().validate({first, second}, clashing), ruleCheckOverlap(u"First Monday"_s));
}

TEST(ModeRuleDialogControllerTest, TheSameScheduleInValueIsNoClash) {
    // The same calendar goes into both rules. Its Mondays coincide, but equal calendars are not
    // counted as a clash; those in the tests above differ in id and title.
    const Calendar monday = ruleCheckWeekly(u"c1"_s, u"Monday"_s, u"Mon"_s);
    const ModeRule other = ruleCheckRule(u"o"_s, {monday});
    EXPECT_EQ(ruleCheckController().validate({other}, ruleCheckRule(u"r"_s, {monday})), std::nullopt);
}

}  // namespace
