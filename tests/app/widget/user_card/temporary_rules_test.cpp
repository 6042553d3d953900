/*
 * Checks how temporary block and pass rules are found among a user's rules, and what happens when
 * one is lifted. The lookup tests pass rules whose ends are set relative to the fixture's clock.
 * The lifting test replaces the store, the log and the toast with callbacks that write to one
 * list, so the order across all three can be compared.
 */
#include "app/widget/user_card/temporary_rules.h"

#include "app/extensions/string_extensions.h"
#include "app/model/calendar/calendar.h"
#include "app/utils/loc_key.h"
#include "tests/support/screen_test.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class TemporaryRulesTest : public testing_support::ScreenTest {
protected:
    // Makes a rule with one daily calendar that began a day ago. A negative endsInSeconds gives a
    // rule that is already over, as -60 does below.
    ModeRule rule(const QString& id, ModeRuleType type, const QString& name, qint64 endsInSeconds) {
        ModeRule made;
        made.id = id;
        made.ruleType = type;
        made.name = name;
        made.calendars = {Calendar::instanceDaily(platform::Timestamp::fromDateTime(now().addDays(-1)),
                                                  platform::Timestamp::fromDateTime(now().addSecs(endsInSeconds)))};
        return made;
    }
};

TEST_F(TemporaryRulesTest, FindsTheRuleInForceByTypeAndExactName) {
    // Each of the first three misses the block by one condition: the first has ended, the second
    // has a blank after the name, the third has the wrong type. Two passes are in force, and the
    // one that comes first and ends sooner is expected.
    const std::vector<ModeRule> rules{
        rule(u"ended"_s, ModeRuleType::RESTRICTED, TemporaryRules::kBlockRuleName, -60),
        rule(u"other-name"_s, ModeRuleType::RESTRICTED, TemporaryRules::kBlockRuleName + u" "_s, 600),
        rule(u"wrong-type"_s, ModeRuleType::ALLOWED, TemporaryRules::kBlockRuleName, 600),
        rule(u"block"_s, ModeRuleType::RESTRICTED, TemporaryRules::kBlockRuleName, 600),
        rule(u"pass"_s, ModeRuleType::ALLOWED, TemporaryRules::kAccessPassRuleName, 600),
        rule(u"later-pass"_s, ModeRuleType::ALLOWED, TemporaryRules::kAccessPassRuleName, 900)};
    EXPECT_EQ(TemporaryRules::currentBlock(rules, now())->id, u"block"_s);
    EXPECT_EQ(TemporaryRules::currentPass(rules, now())->id, u"pass"_s);
    EXPECT_FALSE(TemporaryRules::currentBlock({rules[0], rules[1], rules[2]}, now()));
    // Only the ended rule drops out of the six, because this list goes by time and not by name or
    // type.
    EXPECT_EQ(TemporaryRules::inForce(rules, now()).size(), 5u);
}

TEST_F(TemporaryRulesTest, LiftingDeletesThenLogsAndARefusedDeleteLogsNothing) {
    Avatar child;
    child.id = u"kid"_s;
    child.name = u"Mia"_s;
    child.userId = u"kid-user"_s;
    QStringList steps;
    // The callback captures this by reference, so changing it later makes the second delete fail
    // with the same dependencies.
    bool storeTakesIt = true;
    TemporaryRules rules;
    // The callbacks refer to locals of this test, so each lift has to finish before the test ends;
    // the waits below see to that.
    const TemporaryRules::Dependencies dependencies{
        .deleteRule = [&](QString id) -> QCoro::Task<bool> {
            steps.append(u"delete "_s + id);
            co_return storeTakesIt;
        },
        .logRuleAction = [&](const QString& reason, const QString&) { steps.append(u"log "_s + reason); },
        .showToast = [&](const QString& text, ToastType) { steps.append(u"toast "_s + text); },
    };
    QWidget& context = window();
    rules.lift(&context, dependencies,
               rule(u"block"_s, ModeRuleType::RESTRICTED, TemporaryRules::kBlockRuleName, 600),
               TemporaryRules::Kind::unblock, child);
    // The toast comes last, so three entries mean the whole chain has run. The log text is fixed
    // English, while the toast is localised.
    ASSERT_TRUE(waitUntil([&] { return steps.size() == 3; }));
    EXPECT_EQ(steps, (QStringList{u"delete block"_s, u"log All modes for Mia have been unblocked"_s,
                                  u"toast "_s + StringExtensions::inject(locText(u"block_user_dialog"_s,
                                                                                 u"successfully_unblocked_msg"_s),
                                                                         u"Mia"_s)}));

    steps.clear();
    storeTakesIt = false;
    rules.lift(&context, dependencies,
               rule(u"pass"_s, ModeRuleType::ALLOWED, TemporaryRules::kAccessPassRuleName, 600),
               TemporaryRules::Kind::revokeAccessPass, child);
    // A log entry after the refused delete would take the second place, where the failure toast is
    // expected.
    ASSERT_TRUE(waitUntil([&] { return steps.size() == 2; }));
    EXPECT_EQ(steps, (QStringList{u"delete pass"_s,
                                  u"toast "_s + StringExtensions::inject(locText(u"access_pass_user_dialog"_s,
                                                                                 u"revoke_failed_msg"_s),
                                                                         u"Mia"_s)}));
}

}  // namespace
