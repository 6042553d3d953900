/*
 * Checks a child's activity history page against a store filled by hand: which activities it
 * lists, how it sums them by day, and that a new one arrives while the page is open. SetUp signs
 * in, stores an account with two children and puts a recorder in place of the preview opener. A
 * test then seeds activities, calls showHistory(), which waits for the first result and sets the
 * page member, and reads the outcome through listed() or page->days(). Neither of these may be
 * used before showHistory() has run.
 */
#include "app/root/child_home_routes.h"

#include "app/extensions/timestamp_extensions.h"
#include "app/main/globals_provider.h"
#include "app/routing/openers.h"
#include "app/services/global_data_holder.h"
#include "app/widget/table/grouped_list_view.h"
#include "platform/firestore/firestore.h"
#include "server/server.h"
#include "tests/support/account_sign_in.h"
#include "tests/support/cheap_auth_options.h"
#include "tests/support/screen_test.h"

#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using testing_support::drainEvents;

namespace {

// One activity to store. The defaults give an approved one for mia that pays 2 tokens and 1 gem,
// so a case spells out the fields up to the last one it changes.
struct ChildHistorySeed {
    QString name;
    qint64 secondsBeforeToday;  // before the start of today; negative: later today
    ActivityStatusEnum status = ActivityStatusEnum::approved;
    QString avatarId = u"mia"_s;
    double tokens = 2;
    double gems = 1;
    qint64 multiply = 1;
    double bonusTokens = 0;
};

// The child's history over its real route and query, in the store of a signed-in family.
class ChildActivitiesHistoryTest : public testing_support::ScreenTest {
protected:
    void SetUp() override {
        backend().setAuthOptions(testing_support::cheapAuthOptions());
        ScreenTest::SetUp();
        server_ = std::make_unique<server::Server>(backend());
        const auto uid = testing_support::signInToAccount(backend(), u"ann@family.test"_s, u"fam"_s);
        ASSERT_TRUE(uid);
        // The uid from the sign-in becomes a manager of the account whose id goes to accountId
        // below; the avatars and activities are stored under the same account path.
        store(u"accounts/fam"_s, {{u"accountManagers"_s, Value(ValueList{Value(*uid)})}});
        for (const auto& [id, type] : {std::pair{u"mia"_s, UserType::CHILD}, std::pair{u"leo"_s, UserType::CHILD}}) {
            Avatar avatar;
            avatar.id = id;
            avatar.name = id;
            avatar.userType = type;
            store(u"accounts/fam/avatars/"_s + id, *avatar.forRequest());
        }
        // Notes the name and the flag instead of opening a dialog: a preview of Today with
        // assignees on is kept as "Today:assignees".
        Openers::current().previewActivity = [this](QWidget*, const Activity& activity, bool assignees) {
            previewed << activity.instance.name + (assignees ? u":assignees"_s : QString());
        };
        window().resize(700, 800);
        container().globalDataHolder().accountId.add(u"fam"_s);
    }

    // A failed ASSERT leaves just this function; the caller carries on with the test already
    // marked as failed.
    void store(const QString& path, const ValueMap& fields) {
        ASSERT_TRUE(testing_support::run(backend().serverFirestore()->doc(path).set(fields)));
    }
    // Midnight in the time zone of the test clock. Seeds and expected range bounds both count from
    // it, so they can be compared to the second.
    platform::Timestamp startOfToday() const {
        return platform::Timestamp::fromDateTime(QDateTime(now().date(), QTime(0, 0), now().timeZone()));
    }
    void seed(const std::vector<ChildHistorySeed>& seeds) {
        for (const ChildHistorySeed& s : seeds) {
            Activity activity;
            activity.id = u"h-"_s + s.name;
            activity.instance.name = s.name;
            activity.instance.multiply = s.multiply;
            activity.status = s.status;
            activity.reward = ActivityReward(0, s.gems, 0, s.tokens);
            if (s.bonusTokens != 0) activity.bonuses = ActivityBonuses(0, s.bonusTokens);
            activity.belongSmartIds = {Avatar::getSmartId(s.avatarId)};
            activity.avatarMap = ValueMap{{s.avatarId, Value(s.avatarId)}};
            // The offset is subtracted: -3600 gives 01:00 today, and two days less 3600 gives
            // 01:00 on the day before yesterday.
            const platform::Timestamp at{startOfToday().seconds - s.secondsBeforeToday, 0};
            activity.createdAt = at;
            activity.lastModifyAt = at;
            auto data = activity.forRequest();
            ASSERT_TRUE(data);
            store(u"accounts/fam/activities/"_s + *activity.id, *data);
        }
    }
    // An empty history also gives days() a value, so the wait ends without seeds too. The check is
    // an EXPECT because gtest's ASSERT macros need a function returning void.
    MobileChildStyleActivities* showHistory() {
        page = show(new MobileChildStyleActivities(ChildHomeRoutes::childActivities(container()), u"mia"_s));
        EXPECT_TRUE(waitUntil([&] { return page->days().has_value(); }));
        drainEvents();
        return page;
    }
    QStringList listed() const {
        QStringList names;
        for (const auto& day : *page->days())
            for (const Activity& activity : day.activities) names << activity.instance.name;
        return names;
    }

    std::unique_ptr<server::Server> server_;
    MobileChildStyleActivities* page = nullptr;
    QStringList previewed;
};

constexpr qint64 kChildHistoryDay = 86'400;

TEST_F(ChildActivitiesHistoryTest, ListsTheChildsApprovedActivitiesOfNinetyDaysNewestFirst) {
    // Waiting and Done lie inside the range and drop out by status alone, Leos by its child alone.
    // The seeds are not in date order, so the expected order has to come from the page.
    seed({{u"Edge"_s, 90 * kChildHistoryDay},
          {u"TooOld"_s, 91 * kChildHistoryDay},
          {u"JustTooOld"_s, 90 * kChildHistoryDay + 1},
          {u"Recent"_s, 3 * kChildHistoryDay},
          {u"Today"_s, -3600},
          {u"Waiting"_s, kChildHistoryDay, ActivityStatusEnum::approval_required},
          {u"Done"_s, kChildHistoryDay, ActivityStatusEnum::done},
          {u"Leos"_s, kChildHistoryDay, ActivityStatusEnum::approved, u"leo"_s}});
    showHistory();
    EXPECT_EQ(listed(), (QStringList{u"Today"_s, u"Recent"_s, u"Edge"_s}))
        << "exactly 90 days before the start of today is in; a second more is not";
    // The range is fixed as the page opens, whatever the clock does after.
    EXPECT_EQ(page->range().startDate()->seconds, startOfToday().seconds - 90 * kChildHistoryDay);
    // The end is the start of tomorrow, which keeps Today, at 01:00, inside the range.
    EXPECT_EQ(page->range().endDate()->seconds, startOfToday().seconds + kChildHistoryDay);
    // A row opens its activity's preview with whom it is for.
    QListView& list = page->list().list();
    ASSERT_GE(list.model()->rowCount(), 2);
    const QModelIndex first = list.model()->index(1, 0);  // after the first day's header
    list.setCurrentIndex(first);
    list.setFocus();
    QTest::keyClick(&list, Qt::Key_Return);
    drainEvents();
    EXPECT_EQ(previewed, QStringList{u"Today:assignees"_s});
    grab(*page, u"child_activities_history"_s);
}

TEST_F(ChildActivitiesHistoryTest, EachDaySumsWhatItsActivitiesPaidWithMultipliersAndBonuses) {
    // Morning falls at 01:00 and Evening at 20:00 of the same day, so they share one entry;
    // Nothing has a day of its own with a zero reward.
    seed({{u"Morning"_s, 2 * kChildHistoryDay - 3600, ActivityStatusEnum::approved, u"mia"_s, 3, 1, 2, 1},
          {u"Evening"_s, 2 * kChildHistoryDay - 20 * 3600, ActivityStatusEnum::approved, u"mia"_s, 0.5, 0.5},
          {u"Nothing"_s, 5 * kChildHistoryDay - 3600, ActivityStatusEnum::approved, u"mia"_s, 0, 0}});
    showHistory();
    const auto& days = *page->days();
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(listed(), (QStringList{u"Evening"_s, u"Morning"_s, u"Nothing"_s})) << "the later one first";
    // 3 × 2 + 1 bonus + 0.5 tokens; 1 × 2 + 0.5 gems.
    EXPECT_EQ(days[0].tokens, u"+7.5"_s);
    EXPECT_EQ(days[0].gems, u"+2.5"_s);
    EXPECT_EQ(days[1].tokens, u"0"_s) << "nothing earned shows without a sign";
    EXPECT_EQ(days[1].gems, u"0"_s);
    // The id takes the heading up to its first comma, so the id itself holds none.
    EXPECT_EQ(days[0].tokensId, u"tid_sum_tokens_"_s + days[0].heading.section(u',', 0, 0));
    EXPECT_FALSE(days[0].tokensId.contains(u','));
}

TEST_F(ChildActivitiesHistoryTest, ANewApprovalArrivesLiveAndAnEmptyHistorySaysSo) {
    showHistory();
    EXPECT_TRUE(page->days()->empty());
    EXPECT_TRUE(get(u"tid_no_records_message"_s).isVisible());
    seed({{u"Fresh"_s, -600}});
    // The page is already open, so the seed has to reach it through its running query; days() is
    // tested before it is dereferenced on each poll.
    ASSERT_TRUE(waitUntil([&] { return page->days() && !page->days()->empty(); }));
    EXPECT_EQ(listed(), QStringList{u"Fresh"_s});
}

}  // namespace
