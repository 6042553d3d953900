/*
 * Checks that once an account is deleted, its documents, its files and the references to it in
 * users and devices go too, while a neighbouring account keeps what it has. One test calls
 * removeAccountRemains itself; the others start the reactions and run the event loop until they
 * are idle. The order matters: remains are touched after the account's own document is gone. A
 * note under account_removals marks a removal that is not finished, and it has to be gone at the
 * end.
 */
#include "server/reactions/account_removal.h"
#include "platform/storage/storage.h"
#include "tests/server/reactions/reactions_test_support.h"
#include "tests/support/test_support.h"

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using testing_support::run;

namespace {

// A suspended family "gone" with documents at two depths, files, a user of its own and
// one it shares with "fam", and a device both families use; "fam" must keep all of its.
class AccountRemovalTest : public reactions_test::ReactionsFixture {
protected:
    void SetUp() override {
        ReactionsFixture::SetUp();
        // The two users are tied to this account in different ways: "both" through
        // accountManagers, "only" through the userId of avatar a1. Both must lose it.
        put(u"accounts/gone"_s, {{u"name"_s, u"Gone"_s},
                                 {u"accountManagers"_s, ValueList{Value(u"both"_s)}},
                                 {u"suspendedAt"_s, Value(platform::Timestamp{1, 0})}});
        for (int i = 0; i < 5; ++i) put(u"accounts/gone/sessions/s%1"_s.arg(i), {{u"paid"_s, true}});
        put(u"accounts/gone/avatars/a1"_s, {{u"name"_s, u"Ann"_s}, {u"userId"_s, u"only"_s}});
        put(u"accounts/gone/avatars/a1/notes/n1"_s, {{u"text"_s, u"deep"_s}});
        put(u"accounts/fam/sessions/s0"_s, {{u"paid"_s, true}});
        put(u"users/only"_s, {{u"accountsMap"_s, ValueMap{{u"gone"_s, u""_s}}}});
        put(u"users/both"_s, {{u"accountsMap"_s, ValueMap{{u"gone"_s, u""_s}, {u"fam"_s, u"manager"_s}}}});
        put(u"devices/d1"_s, {{u"accountIds"_s, ValueList{Value(u"gone"_s), Value(u"fam"_s)}}});
        auto& files = backend->storage();
        // Four of these files belong to "gone", at different depths of three folders. The one
        // under gone2 would be caught by a prefix that lacks its closing slash.
        for (const QString& path :
             {u"kestrova_logs/gone/d1/a.txt"_s, u"kestrova_logs/gone/b.txt"_s, u"web_history/v1/gone/x.json"_s,
              u"report_issue/gone/r/shot.png"_s, u"kestrova_logs/fam/c.txt"_s, u"kestrova_logs/gone2/d.txt"_s})
            ASSERT_TRUE(run(files.put(files.defaultBucket(), path, "x")));
    }

    QStringList objects(const QString& prefix) {
        auto& files = backend->storage();
        // Counts folders as well as files, so something left further down still shows. A failed
        // listing gives one entry, which makes the isEmpty checks fail instead of pass.
        auto listed = run(files.listAll(files.defaultBucket(), prefix));
        return listed ? listed->items + listed->prefixes : QStringList{u"(error)"_s};
    }

    void expectGoneRemoved() {
        for (const QString& path : {u"accounts/gone/sessions/s0"_s, u"accounts/gone/sessions/s4"_s,
                                    u"accounts/gone/avatars/a1"_s, u"accounts/gone/avatars/a1/notes/n1"_s})
            EXPECT_FALSE(exists(path)) << path.toStdString();
        // Users and devices outlive the account and lose just its id, so "only" remains with an
        // empty map.
        EXPECT_EQ(get(u"users/only"_s).value(u"accountsMap"_s), Value(ValueMap{}));
        EXPECT_EQ(get(u"users/both"_s).value(u"accountsMap"_s), Value(ValueMap{{u"fam"_s, u"manager"_s}}));
        EXPECT_EQ(get(u"devices/d1"_s).value(u"accountIds"_s), Value(ValueList{Value(u"fam"_s)}));
        EXPECT_TRUE(objects(u"kestrova_logs/gone/"_s).isEmpty());
        EXPECT_TRUE(objects(u"web_history/v1/gone/"_s).isEmpty());
        EXPECT_TRUE(objects(u"report_issue/gone/"_s).isEmpty());
        // Another family's, and one whose id only begins with the same letters.
        EXPECT_TRUE(exists(u"accounts/fam/sessions/s0"_s));
        EXPECT_EQ(objects(u"kestrova_logs/fam/"_s).size(), 1);
        EXPECT_EQ(objects(u"kestrova_logs/gone2/"_s).size(), 1);
    }
};

TEST_F(AccountRemovalTest, RemovesEverythingOfTheAccountInSmallBatchesAndNothingElse) {
    // While the account exists nothing goes.
    EXPECT_EQ(run(server::removeAccountRemains(db(), backend->storage(), u"gone"_s, {u"both"_s}, 2)).value(), 0);
    EXPECT_TRUE(exists(u"accounts/gone/sessions/s0"_s));

    ASSERT_TRUE(run(db().doc(u"accounts/gone"_s).remove()));
    // A batch size of 2 is less than the five sessions, so one batch cannot finish the job.
    auto removed = run(server::removeAccountRemains(db(), backend->storage(), u"gone"_s, {u"both"_s}, 2));
    ASSERT_TRUE(removed) << removed.error().message.toStdString();
    // Five sessions, two documents for avatar a1 and its note, two users, one device and four
    // files make 14.
    EXPECT_EQ(*removed, 5 + 2 + 2 + 1 + 4);
    expectGoneRemoved();
    // A second run finds nothing left.
    EXPECT_EQ(run(server::removeAccountRemains(db(), backend->storage(), u"gone"_s, {}, 2)).value(), 0);
    EXPECT_FALSE(exists(u"account_removals/gone"_s));
}

TEST_F(AccountRemovalTest, TheBackEndFollowsADeletionOfASuspendedAccount) {
    startReactions(/*follow=*/true);
    // Lets the work of the start end first, so the removal below comes from the deletion.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return reactions->running() == 0; }));
    // Lifting a suspension is no deletion.
    put(u"accounts/fam"_s, {{u"name"_s, u"Fam"_s}, {u"suspendedAt"_s, Value(platform::Timestamp{1, 0})}});
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return reactions->running() == 0; }));
    // The account leaves the suspended ones while its document stays. Were that taken for a
    // deletion, the session of "fam" checked in expectGoneRemoved would be missing.
    put(u"accounts/fam"_s, {{u"name"_s, u"Fam"_s}, {u"suspendedAt"_s, Value()}});
    ASSERT_TRUE(run(db().doc(u"accounts/gone"_s).remove()));
    // Being idle is not enough to wait for, as the reactions are also idle before they notice the
    // deletion; the missing session shows that the work has begun.
    ASSERT_TRUE(testing_support::processEventsUntil(
        [&] { return !exists(u"accounts/gone/sessions/s4"_s) && reactions->running() == 0; }));
    expectGoneRemoved();
    EXPECT_FALSE(exists(u"account_removals/gone"_s));
}

TEST_F(AccountRemovalTest, ARemovalCutShortIsFinishedAtTheNextStart) {
    ASSERT_TRUE(run(db().doc(u"accounts/gone"_s).remove()));
    // The managers were noted when the run began.
    put(u"account_removals/gone"_s, {{u"account"_s, u"gone"_s}, {u"users"_s, ValueList{Value(u"both"_s)}}});
    // The account went before this start, so there is no deletion left to see and the note has to
    // set off the work. It also carries the managers, who can no longer be read from the account.
    startReactions(/*follow=*/true);
    ASSERT_TRUE(testing_support::processEventsUntil(
        [&] { return !exists(u"account_removals/gone"_s) && reactions->running() == 0; }));
    expectGoneRemoved();
}

}  // namespace
