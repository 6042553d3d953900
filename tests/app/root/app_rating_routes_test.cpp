/*
 * Checks what the rating routes write for the signed-in parent: a running count of approvals, the
 * answer to the first prompt, and a report filed for the family. Each test first makes Ann the
 * hub's user with signInAnn(), since the routes take the user from there. The results are then
 * read from the store by polling, because a write may land after the call that started it.
 */
#include "app/root/app_rating_routes.h"

#include "app/model/user.h"
#include "app/services/selected_dependencies_service.h"
#include "tests/app/root/family_routes_fixture.h"
#include "tests/app/services/family_records.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

namespace {

class AppRatingRoutesTest : public FamilyRoutesFixture {
protected:
    // Ann's user document, signed in as the hub's user.
    void signInAnn() {
        // The same map is stored and parsed, so the hub's user and the document in the store agree
        // from the start.
        const ValueMap stored = family_records::user(u"fam"_s, u"ann"_s, u"mom"_s);
        store(u"users/"_s + uid_, stored);
        const auto user = User::fromDocumentSnapshot(uid_, stored);
        ASSERT_TRUE(user.hasValue());
        SelectedDependenciesService& hub = container().selectedDependenciesService();
        // setUser() passes only an id, so the list that holds the user goes in first.
        hub.setListOfUsers({*user});
        hub.setUser(uid_);
    }
    // Ann's rating state once `ready` holds for it.
    ValueMap ratingData(const std::function<bool(const ValueMap&)>& ready) {
        // The document is read afresh on each round. A missing document, or rating data that is
        // not a map, is passed to `ready` as an empty map, so a predicate has to cope with absent
        // keys. On a timeout the failure is recorded and the last map read is returned.
        ValueMap found;
        EXPECT_TRUE(testing_support::processEventsUntil([&] {
            const auto user = stored(u"users/"_s + uid_);
            const Value* data = user ? user->find(u"appRatingData"_s) : nullptr;
            found = data && data->asMap() ? *data->asMap() : ValueMap();
            return ready(found);
        }));
        return found;
    }
};

// Every approval screen runs one step: no prompt here, and the approvals are counted on
// the signed-in parent's document, two approvals adding up.
TEST_F(AppRatingRoutesTest, ApprovalsAreCountedForTheSignedInParent) {
    signInAnn();
    testing_support::run(AppRatingRoutes::afterApproval(container(), nullptr, 3));
    testing_support::run(AppRatingRoutes::afterApproval(container(), nullptr, 2));
    // Waiting for the key alone could stop at the first call's 3. Waiting for 3 + 2 = 5 shows that
    // the second call added to the count.
    const ValueMap data = ratingData([](const ValueMap& d) {
        const Value* count = d.find(u"approvedActivities"_s);
        return count && *count == Value(5);
    });
    EXPECT_EQ(*data.find(u"approvedActivities"_s), Value(5));
}

// The prompts' actions write for the signed-in parent and file the rating as an
// improvement report of the family.
TEST_F(AppRatingRoutesTest, ARatingIsSavedAndFiledAsTheFamilysReport) {
    signInAnn();
    AppRatingActions actions = AppRatingRoutes::actions(container());
    actions.saveInitialPromptRating(2);
    actions.fileReport(2, u"Too slow"_s);
    const ValueMap data = ratingData([](const ValueMap& d) { return d.find(u"initialPromptRating"_s) != nullptr; });
    EXPECT_EQ(*data.find(u"initialPromptRating"_s), Value(2));
    // The key has to be present and hold null, which is different from a date that was not
    // written.
    ASSERT_NE(data.find(u"followUpPromptDate"_s), nullptr);
    EXPECT_TRUE(data.find(u"followUpPromptDate"_s)->isNull()) << "only five stars ask again";

    std::optional<ValueMap> report;
    // An unreadable or still empty collection counts as not yet filed, and the read is tried
    // again.
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        auto read = testing_support::run(backend().serverFirestore()->collection(u"report_issue"_s).get());
        if (!read || read->docs().empty()) return false;
        report = read->docs().front().data();
        return true;
    }));
    EXPECT_EQ(*report->find(u"title"_s), Value(u"App Rating Feedback - Rating: 2"_s));
    // The description repeats the title on its first line and puts the parent's own text on the
    // next.
    EXPECT_EQ(*report->find(u"description"_s), Value(u"App Rating Feedback - Rating: 2\nToo slow"_s));
    EXPECT_EQ(*report->find(u"accountId"_s), Value(u"fam"_s));
    EXPECT_EQ(*report->find(u"category"_s), Value(u"IMPROVEMENT"_s));
    EXPECT_EQ(*report->find(u"status"_s), Value(u"UNDER_REVIEW"_s));
}

}  // namespace
