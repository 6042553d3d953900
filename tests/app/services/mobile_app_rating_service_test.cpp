/*
 * Checks how the rating service keeps a user's appRatingData, picks the follow-up date and files a
 * rating report, all against the store of a FamilyHubWorld. signIn stores the user's document and
 * then selects that user in the hub, which the approval count depends on, while the other calls
 * are given the user or report directly. The service's writes are not awaited, so the tests
 * process events and read the store again until the expected state appears.
 */
#include "app/services/mobile_app_rating_service.h"
#include "app/main/globals_provider.h"
#include "app/model/user.h"
#include "app/services/html_utils.h"
#include "app/services/report_issue_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/time_service.h"
#include "app/services/user_service.h"
#include "platform/firestore/firestore.h"
#include "tests/app/services/family_hub_fixture.h"
#include "tests/app/services/family_records.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;
using testing_support::drainEvents;
using testing_support::processEventsUntil;
using testing_support::run;

namespace {

// The rating state of users/u1, once `ready` holds for it.
ValueMap appRatingDataOf(testing_support::FamilyHubWorld& world, const std::function<bool(const ValueMap&)>& ready) {
    ValueMap found;
    // If the state never comes, this expectation fails and the map from the last successful read
    // is returned, so the caller's own checks still report what was stored.
    EXPECT_TRUE(processEventsUntil([&] {
        auto read = run(world.store().doc(u"users/u1"_s).get());
        // A failed read or a missing document counts as "not yet" and is tried again.
        if (!read || !read->exists()) return false;
        const Value* rating = read->data().find(u"appRatingData"_s);
        // A missing or non-map appRatingData becomes an empty map and is still offered to ready,
        // which must therefore cope with absent fields.
        found = rating && rating->asMap() ? *rating->asMap() : ValueMap();
        return ready(found);
    }));
    return found;
}

// Gives -1 for a field that is absent or not an integer, a value none of the tests expects, so
// either case fails the comparison.
qint64 integerOf(const ValueMap& map, const QString& key) {
    const Value* value = map.find(key);
    return value ? value->asInteger().value_or(-1) : -1;
}

// Empty when the document can't be stored or can't be read as a User, so callers assert on the
// result before they use it. Storing also replaces what an earlier step left in users/u1 with the
// given fields.
std::optional<User> signIn(testing_support::FamilyHubWorld& world, const ValueMap& stored) {
    if (!world.put(u"users/u1"_s, stored)) return std::nullopt;
    const auto user = User::fromDocumentSnapshot(u"u1"_s, stored);
    if (!user.hasValue()) return std::nullopt;
    // The list comes first, so the hub already knows u1 when the next call selects it by id.
    world.hub().setListOfUsers({*user});
    world.hub().setUser(u"u1"_s);
    return *user;
}

TEST(MobileAppRatingService, NoPromptIsDueAndApprovalsCountOnTheSignedInUsersDocumentOnly) {
    testing_support::FamilyHubWorld world;
    ASSERT_TRUE(world.ok());
    ValueMap stored = family_records::user(u"fam"_s, u"ann"_s, u"mom"_s);
    stored.insert(u"appRatingData"_s, Value(ValueMap{{u"approvedActivities"_s, Value(2)}}));
    ASSERT_TRUE(world.put(u"users/u1"_s, stored));
    MobileAppRatingService& rating = world.container().mobileAppRatingService();
    EXPECT_EQ(run(rating.checkForAppRatingPrompt()), AppRatingPromptType::NONE);

    // Without a selected user this must change nothing: the stored 2 may not become 3.
    rating.addApprovedActivitiesCount(1);
    drainEvents();
    // There is no change to wait for, so the predicate accepts the first document that can be
    // read.
    EXPECT_EQ(integerOf(appRatingDataOf(world, [](const ValueMap&) { return true; }), u"approvedActivities"_s), 2)
        << "nobody is signed in";

    ASSERT_TRUE(signIn(world, stored));
    ASSERT_TRUE(world.hub().selectedUser.currentValue());
    // Approvals of 3 and 2 before either write lands both count: the store adds them.
    rating.addApprovedActivitiesCount(3);
    rating.addApprovedActivitiesCount(2);
    // Waits for 2 + 3 + 2 = 7. If each call wrote a total worked out from the stored 2, the later
    // write would win and leave 5 or 4.
    EXPECT_EQ(integerOf(appRatingDataOf(world, [](const ValueMap& data) {
                  return data.find(u"approvedActivities"_s) && *data.find(u"approvedActivities"_s) == Value(7);
              }),
                        u"approvedActivities"_s),
              7);
}

// The follow-up date is a day (rating 5) or a week ("not now") on, as the family's
// calendar shows it, around its midnight.
struct FollowUpCase {
    const char* name;
    QDateTime now;  // the instant, in UTC
    const char* zone;
    int rating;  // 0: the follow-up is postponed instead
    const char16_t* date;  // none: cleared
};

class MobileAppRatingFollowUp : public testing::TestWithParam<FollowUpCase> {};

TEST_P(MobileAppRatingFollowUp, DateInTheFamilysZone) {
    const FollowUpCase& c = GetParam();
    // The world's clock stands at the case's instant and its zone is the family's, so the expected
    // dates do not depend on when or where the test runs.
    testing_support::FamilyHubWorld world(true, c.now, QTimeZone(QByteArray(c.zone)));
    ASSERT_TRUE(world.ok());
    ValueMap stored = family_records::user(u"fam"_s, u"ann"_s, u"mom"_s);
    // A date left from before, so that a clearing write shows.
    stored.insert(u"appRatingData"_s, Value(ValueMap{{u"followUpPromptDate"_s, Value(u"01-01-2020"_s)},
                                                     {u"approvedActivities"_s, Value(4)}}));
    const auto user = signIn(world, stored);
    ASSERT_TRUE(user);
    MobileAppRatingService& rating = world.container().mobileAppRatingService();
    if (c.rating > 0)
        rating.saveInitialPromptRating(*user, c.rating);
    else
        rating.rescheduleFollowUpPromptDate(*user);
    // Ready when the old date is gone and, for a rating, the rating has arrived too. A null date
    // also differs from the old one, so clearing passes; a postponement (rating 0) has no rating
    // to wait for.
    const ValueMap data = appRatingDataOf(world, [&](const ValueMap& data) {
        const Value* date = data.find(u"followUpPromptDate"_s);
        return date && *date != Value(u"01-01-2020"_s) && (c.rating == 0 || data.find(u"initialPromptRating"_s));
    });
    const Value* date = data.find(u"followUpPromptDate"_s);
    // The field must still exist after clearing: it is set to null, not removed.
    ASSERT_TRUE(date);
    if (c.date)
        EXPECT_EQ(*date, Value(QString::fromUtf16(c.date)));
    else
        EXPECT_TRUE(date->isNull());
    if (c.rating > 0) EXPECT_EQ(integerOf(data, u"initialPromptRating"_s), c.rating);
    // Dotted paths: the fields beside stay.
    EXPECT_EQ(integerOf(data, u"approvedActivities"_s), 4);
}

QDateTime utcAt(int year, int month, int day, int hour, int minute) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc());
}

// Dates are counted from the family's local day. For NotNowAWeekOnOverMonthEnd, 25 February 23:30
// UTC is 26 February 00:30 in Berlin, and seven days on is 5 March; counting from the UTC day
// would give 4 March. For FiveStarsBehindUtc, 03:30 UTC on 11 March is 23:30 on 10 March in New
// York, so the next day is the 11th.
INSTANTIATE_TEST_SUITE_P(
    Midnight, MobileAppRatingFollowUp,
    testing::Values(
        FollowUpCase{"FiveStarsJustBeforeMidnightUtc", utcAt(2026, 3, 10, 23, 59), "UTC", 5, u"11-03-2026"},
        FollowUpCase{"FiveStarsJustAfterMidnightUtc", utcAt(2026, 3, 11, 0, 0), "UTC", 5, u"12-03-2026"},
        // 23:30 UTC is already the next day in Berlin and still the same day in New York.
        FollowUpCase{"FiveStarsAheadOfUtc", utcAt(2026, 3, 10, 23, 30), "Europe/Berlin", 5, u"12-03-2026"},
        FollowUpCase{"FiveStarsBehindUtc", utcAt(2026, 3, 11, 3, 30), "America/New_York", 5, u"11-03-2026"},
        FollowUpCase{"TwoStarsClear", utcAt(2026, 3, 10, 12, 0), "UTC", 2, nullptr},
        FollowUpCase{"NotNowAWeekOnOverMonthEnd", utcAt(2026, 2, 25, 23, 30), "Europe/Berlin", 0, u"05-03-2026"}),
    [](const testing::TestParamInfo<FollowUpCase>& info) { return std::string(info.param.name); });

TEST(MobileAppRatingService, StoreReviewAndRatingReport) {
    testing_support::FamilyHubWorld world;
    ASSERT_TRUE(world.ok());
    const auto user = signIn(world, family_records::user(u"fam"_s, u"ann"_s, u"mom"_s));
    ASSERT_TRUE(user);
    QList<QUrl> opened;
    // Records each address and reports success, so the test opens no browser.
    HtmlUtils html([&opened](const QUrl& url) {
        opened.append(url);
        return true;
    });
    QUrl address;
    // Built here and not taken from the container, so that the test can supply its own opener and
    // review address. The address lambda captures by reference, which is why the assignment
    // further down takes effect without a new service.
    MobileAppRatingService rating(world.hub(), world.container().userService(),
                                  world.container().timeService().clock(), world.container().reportIssueService(),
                                  html, [&address] { return address; });
    EXPECT_FALSE(rating.openAppStoreReview()) << "no address set";
    address = QUrl(u"https://apps.example.org/review"_s);
    EXPECT_TRUE(rating.openAppStoreReview());
    // Exactly one entry, so the refused first call did not reach the opener either.
    EXPECT_EQ(opened, QList<QUrl>{address});

    rating.markUserLeftAppStoreReview(*user);
    EXPECT_TRUE(appRatingDataOf(world, [](const ValueMap& data) {
                    return data.find(u"leftAppStoreReview"_s) && *data.find(u"leftAppStoreReview"_s) == Value(true);
                }).contains(u"leftAppStoreReview"_s));

    ReportIssue from;
    from.accountId = u"fam"_s;
    from.loggedUserId = u"u1"_s;
    // Left in on purpose: the filed report must take the account and user from this record but not
    // its tags.
    from.tags = {u"left over"_s};
    from.votes = 3;
    rating.fileRatingReport(from, 2, u"No additional feedback provided."_s);
    std::optional<ReportIssue> filed;
    ASSERT_TRUE(processEventsUntil([&] {
        auto reports = run(world.store().collection(u"report_issue"_s).get());
        if (!reports || reports->docs().empty()) return false;
        auto read = ReportIssue::read(reports->docs().front().id(), reports->docs().front().data());
        if (read.hasValue()) filed = *read;
        // Stops as soon as a report exists, even one that can't be read; then filed stays empty
        // and the assertion below fails at once without waiting for the timeout.
        return true;
    }));
    ASSERT_TRUE(filed);
    EXPECT_EQ(filed->title, u"App Rating Feedback - Rating: 2"_s);
    // The title is repeated as the first line and the feedback follows after a line break.
    EXPECT_EQ(filed->description, u"App Rating Feedback - Rating: 2\nNo additional feedback provided."_s);
    EXPECT_EQ(filed->category, IssueType::IMPROVEMENT);
    EXPECT_EQ(filed->status, IssueStatus::UNDER_REVIEW);
    EXPECT_EQ(filed->accountId, u"fam"_s);
    EXPECT_EQ(filed->loggedUserId, u"u1"_s);
    EXPECT_TRUE(filed->tags.isEmpty());
}

}  // namespace
