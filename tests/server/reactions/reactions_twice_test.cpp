/*
 * Runs each kind of reaction twice over the same data and checks that the second round neither
 * reports work nor alters anything stored. The test fills the store with movements, a standing
 * order, sessions and a new user, then calls the passes in a fixed order through one lambda. A
 * snapshot of documents and user claims taken between the rounds is compared with one taken after
 * the second.
 */
#include "app/model/calendar/calendar.h"
#include "platform/auth/auth_store.h"
#include "tests/server/reactions/reactions_test_support.h"
#include "tests/support/test_support.h"

#include <map>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;
using testing_support::run;

namespace {

class ReactionsTwiceTest : public reactions_test::ReactionsFixture {
protected:
    // Every document the reactions touch, with its version, and every user's claims.
    std::map<QString, std::pair<ValueMap, qint64>> everything() {
        std::map<QString, std::pair<ValueMap, qint64>> found;
        // Collection groups match by collection name at any depth, so the documents below
        // accounts/fam are found without naming the family. A collection that a reaction newly
        // writes to has to be added here, or changes in it go unnoticed.
        for (const QString& id : {u"accounts"_s, u"avatars"_s, u"transactions"_s, u"sessions"_s, u"dailysummary"_s,
                                  u"users"_s, u"standing_order_runs"_s}) {
            auto documents = run(db().collectionGroup(id).get());
            EXPECT_TRUE(documents);
            // The version is compared along with the data, so the check does not rest on content
            // alone.
            for (const auto& document : documents->docs())
                found[document.path()] = {document.data(), document.document()->version};
        }
        for (const QString& uid : uids) {
            const auto user = backend->authStore().userByUid(uid);
            // Claims live in the auth store and not in a document, so they get a made-up "claims/"
            // key and a constant 0 in place of a version.
            found[u"claims/"_s + uid] = {user->customClaims, 0};
        }
        return found;
    }

    // Users whose claims belong in the snapshot; a test adds them before it calls everything().
    QStringList uids;
};

TEST_F(ReactionsTwiceTest, RunningEveryReactionAgainChangesNothing) {
    startReactions();
    put(u"accounts/fam/transactions/t1"_s, movement(u"tokens-add"_s, 5));
    put(u"accounts/fam/transactions/t2"_s, movement(u"tokens-to-gems"_s, 3));
    // An unknown action still counts as settled: it is marked failed and is no longer pending.
    put(u"accounts/fam/transactions/t3"_s, movement(u"no-such-kind"_s, 1));
    platform::ValueMap standing = movement(u"gems-add"_s, 0, 1);
    // Both the order and its calendar date from yesterday, so two occurrences are due. An order
    // made today would not get yesterday's.
    standing.insert(u"createdAt"_s, platform::Timestamp::fromDateTime(clock.now().addDays(-1)));
    standing.insert(
        u"recurringCalendars"_s,
        platform::ValueList{
            Calendar::instanceDaily(platform::Timestamp::fromDateTime(clock.now().addDays(-1))).forRequest()});
    put(u"accounts/fam/transactions/standing"_s, standing);
    put(u"accounts/fam/sessions/s1"_s, session(clock.now().addSecs(-3600), true, 2.5));
    // Unfinished and only ten minutes old, so it is not charged; s1 alone makes up the charge
    // count of 1.
    put(u"accounts/fam/sessions/s2"_s, session(clock.now().addSecs(-600), false, 1));
    auto signedUp = run(backend->authStore().createUser(u"new@example.com"_s, u"secret-pass"_s));
    ASSERT_TRUE(signedUp);
    uids.append(signedUp->uid);

    const auto runAll = [&] {
        // Orders run before settling, so that the movements they write are settled in the same
        // round: three written above plus two runs give 5.
        auto orders = run(reactions->runStandingOrdersAt(clock.now()));
        auto settled = run(reactions->settlePendingMovements());
        auto charged = run(reactions->chargeEndedSessions(clock.now()));
        auto summaries = run(reactions->writeDailySummariesAt(clock.now()));
        auto provisioned = run(reactions->provisionSignUp(signedUp->uid));
        EXPECT_TRUE(orders && settled && charged && summaries && provisioned);
        return std::vector<int>{*orders, *settled, *charged, *summaries, *provisioned ? 1 : 0};
    };

    const std::vector<int> first = runAll();
    // The order's runs of yesterday and today, settled with the three movements; two
    // days' summaries of the one avatar.
    EXPECT_EQ(first, (std::vector<int>{2, 5, 1, 2, 1}));
    // Taken after the first round, as the state the second must leave as it is.
    const auto before = everything();
    EXPECT_DOUBLE_EQ(tokensOf(), 10 + 5 - 3 - 2.5);
    // The 3 exchanged tokens buy 1 gem and the two runs of the order bring 1 each, so 4 becomes 7.
    EXPECT_DOUBLE_EQ(gemsOf(), 4 + 1 + 2);  // an exchange at the default 3 tokens a gem

    const std::vector<int> second = runAll();
    EXPECT_EQ(second, (std::vector<int>{0, 0, 0, 0, 0}));
    // The zero counts show only what the passes report; this also catches a write they do not
    // report.
    EXPECT_EQ(everything(), before);
}

}  // namespace
