#include "app/ui/mobile_settings/mobile_avatar_base_time_settings_tab.h"

#include "app/extensions/int_extensions.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/fields/multiplier_field.h"
#include "tests/support/screen_test.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;
using testing_support::ScreenTest;

namespace {

// Gives the seven days the same times, so a test may read whichever day's card it likes.
Allowances baseTimeAllowances(Day day) { return Allowances(day, day, day, day, day, day, day); }

// Both multipliers default to 1, the value at which their rows stay hidden, so the day tests see
// the cards alone.
Avatar baseTimeMember(Allowances allowances, double multiplier = 1, double illegal = 1) {
    return Avatar().copyWith({.id = u"kid"_s,
                              .allowances = allowances,
                              .groupId = u"g"_s,
                              .multiplier = multiplier,
                              .name = u"Ann"_s,
                              .illegalMultiplier = illegal});
}

struct BaseTimeWrite {
    QString avatarId;
    ValueMap fields;
};

// The times start at -1 because 0 is a real expectation in the NoTimeAtAll case; a dialog that was
// never asked for cannot pass as one opened with zeros.
struct BaseTimeAsked {
    qint64 free = -1;
    qint64 token = -1;
    QString day;
};

class BaseTimeTabTest : public ScreenTest {
protected:
    MobileAvatarBaseTimeSettingsTab* open() {
        MobileAvatarBaseTimeSettingsTab::Dependencies d;
        d.avatars = liveSourceOf(avatars);
        d.updateAvatar = [this](const QString& id, ValueMap fields) { writes.push_back({id, std::move(fields)}); };
        d.updateAllowance = [this](const QString& id, MobileAvatarBaseTimeSettingsTab::DayAllowances days) {
            allowanceWrites.emplace_back(id, std::move(days));
        };
        // Records the arguments, then answers at once with whatever dialogAnswer holds at the time
        // of the click, so a test sets it before clicking.
        d.editDay = [this](QWidget*, qint64 free, qint64 token, QString day) {
            asked = {free, token, day};
            return answerWith(dialogAnswer);
        };
        tab = show(new MobileAvatarBaseTimeSettingsTab(std::move(d), u"kid"_s));
        window().resize(520, 1400);
        testing_support::drainEvents();
        return tab;
    }
    // The answer is taken by value and so lives in the coroutine's own frame; resetting
    // dialogAnswer later cannot change a task already handed out.
    static QCoro::Task<std::optional<MobileAvatarBaseTimeSettingsTab::DayAllowances>> answerWith(
        std::optional<MobileAvatarBaseTimeSettingsTab::DayAllowances> answer) {
        co_return answer;
    }
    // A missing label gives a marker text, so the comparison fails with a readable message where a
    // null pointer would crash the run.
    QString text(const QString& id) {
        auto* label = find<QLabel>(id);
        return label ? label->text() : u"<missing>"_s;
    }

    ValueStreamController<std::vector<Avatar>> avatars;
    MobileAvatarBaseTimeSettingsTab* tab = nullptr;
    std::vector<BaseTimeWrite> writes;
    std::vector<std::pair<QString, MobileAvatarBaseTimeSettingsTab::DayAllowances>> allowanceWrites;
    // Empty stands for a dialog closed without an answer, which is the default.
    std::optional<MobileAvatarBaseTimeSettingsTab::DayAllowances> dialogAnswer;
    BaseTimeAsked asked;
};

// A list that arrives without "kid" is not enough to end the loading state; only the list holding
// that id does.
TEST_F(BaseTimeTabTest, AMemberNotInTheListKeepsTheSpinner) {
    open();
    EXPECT_TRUE(get(u"tid_avatar_base_time_spinner"_s).isVisible());
    avatars.add(std::vector<Avatar>{Avatar().copyWith({.id = u"other"_s, .name = u"Ben"_s})});
    testing_support::drainEvents();
    EXPECT_TRUE(get(u"tid_avatar_base_time_spinner"_s).isVisible());
    avatars.add(std::vector<Avatar>{baseTimeMember(baseTimeAllowances(Day(3600, 7200, 900)))});
    testing_support::drainEvents();
    EXPECT_FALSE(get(u"tid_avatar_base_time_spinner"_s).isVisible());
    EXPECT_TRUE(get(u"tid_mon_free_time"_s).isVisible());
    grab(*tab, u"avatar_base_time_tab"_s);
}

// A day card's three times, and what its edit icon gives the dialog.
struct BaseTimeDayCase {
    const char* name;
    Day day;
    // Expected seconds. Token time is the maximum less the free time, not below zero: Day(3600,
    // 10800, 900) gives 10800 - 3600 = 7200, while Day(7200, 3600, 0) would give -3600 and expects
    // 0. The maximum is shown as stored even when it is below the free time.
    qint64 free, token, max;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failures, not the
// raw bytes.
void PrintTo(const BaseTimeDayCase& c, std::ostream* os) { *os << c.name; }

class BaseTimeDays : public BaseTimeTabTest, public testing::WithParamInterface<BaseTimeDayCase> {};

TEST_P(BaseTimeDays, ADayShowsFreeTokenAndMaximumAndOpensTheDialogWithThem) {
    const BaseTimeDayCase& c = GetParam();
    avatars.add(std::vector<Avatar>{baseTimeMember(baseTimeAllowances(c.day))});
    open();
    EXPECT_EQ(text(u"tid_wed_free_time"_s), IntExtensions::formatSecondsToHm(c.free));
    EXPECT_EQ(text(u"tid_wed_token_time"_s), IntExtensions::formatSecondsToHm(c.token));
    EXPECT_EQ(text(u"tid_wed_max_for_day"_s), IntExtensions::formatSecondsToHm(c.max));
    click(get(u"edit_wed_time"_s));
    EXPECT_EQ(asked.day, u"wed"_s);
    // The dialog gets the plain seconds, not the formatted text of the card.
    EXPECT_EQ(asked.free, c.free);
    EXPECT_EQ(asked.token, c.token);
}

INSTANTIATE_TEST_SUITE_P(
    Days, BaseTimeDays,
    testing::Values(BaseTimeDayCase{"FreeAndTokens", Day(3600, 10800, 900), 3600, 7200, 10800},
                    BaseTimeDayCase{"MaximumEqualsFree", Day(7200, 7200, 0), 7200, 0, 7200},
                    BaseTimeDayCase{"MaximumBelowFreeIsNeverNegative", Day(7200, 3600, 0), 7200, 0, 3600},
                    BaseTimeDayCase{"NoTimeAtAll", Day(0, 0, 0), 0, 0, 0}),
    [](const testing::TestParamInfo<BaseTimeDayCase>& info) { return std::string(info.param.name); });

TEST_F(BaseTimeTabTest, TheDialogsAnswerIsStoredAsItIsAndClosingStoresNothing) {
    avatars.add(std::vector<Avatar>{baseTimeMember(baseTimeAllowances(Day(3600, 18000, 1800)))});
    open();
    const MobileAvatarBaseTimeSettingsTab::DayAllowances three{
        {u"tue"_s, 1800, 5400}, {u"sat"_s, 1800, 5400}, {u"sun"_s, 1800, 5400}};
    // The answer covers three days although only Tuesday's icon is clicked; all three must arrive
    // in one call, unchanged.
    dialogAnswer = three;
    click(get(u"edit_tue_time"_s));
    testing_support::drainEvents();
    // An assertion that stops the test, since the next lines index the first entry.
    ASSERT_EQ(allowanceWrites.size(), 1u);
    EXPECT_EQ(allowanceWrites[0].first, u"kid"_s);
    EXPECT_EQ(allowanceWrites[0].second, three);
    EXPECT_TRUE(writes.empty());

    dialogAnswer.reset();
    click(get(u"edit_mon_time"_s));
    testing_support::drainEvents();
    EXPECT_EQ(allowanceWrites.size(), 1u);
}

// With 1.5 and 1 stored, the card shows for the first multiplier while the second one's row stays
// hidden.
TEST_F(BaseTimeTabTest, MultiplierRowsShowOnlyWhileNotOneAndWriteOnlyAChange) {
    avatars.add(std::vector<Avatar>{baseTimeMember(baseTimeAllowances(Day(3600, 7200, 0)), 1.5, 1)});
    open();
    EXPECT_TRUE(get(u"tid_multipliers_card"_s).isVisible());
    EXPECT_TRUE(get(u"tid_multiplier_row"_s).isVisible());
    EXPECT_FALSE(get(u"tid_illegal_multiplier_row"_s).isVisible());
    grab(*tab, u"avatar_base_time_tab_multipliers"_s);

    tab->changeMultiplier(u"1.5"_s, false);  // what is stored
    tab->changeMultiplier(u"two"_s, false);  // not a number
    EXPECT_TRUE(writes.empty());
    // Passing false selects the "multiplier" field, and the text "1.0" is written as a number.
    tab->changeMultiplier(u"1.0"_s, false);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].fields, (ValueMap{{u"multiplier"_s, Value(1.0)}}));

    // Once stored as 1 the card goes, and nothing on this tab brings it back.
    avatars.add(std::vector<Avatar>{baseTimeMember(baseTimeAllowances(Day(3600, 7200, 0)), 1, 1)});
    testing_support::drainEvents();
    EXPECT_FALSE(get(u"tid_multipliers_card"_s).isVisible());
}

}  // namespace
