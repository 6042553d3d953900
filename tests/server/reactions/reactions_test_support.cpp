/*
 * Builds the back end the reaction tests run against, seeds one family, and turns the asynchronous
 * store calls into plain blocking helpers. SetUp opens the store and writes the account and its
 * avatar; a test then writes movements or sessions with put(), starts the reactions when it needs
 * them, and reads the outcome through get() or the balance getters. The tests' own client and the
 * reactions' client go through the same back end, so what one writes the other can read. The
 * reactions borrow objects of the back end, so they have to be destroyed before it.
 */
#include "tests/server/reactions/reactions_test_support.h"

#include "app/model/activity_reward.h"
#include "tests/support/cheap_auth_options.h"
#include "tests/support/test_support.h"


using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using testing_support::run;

namespace reactions_test {

void ReactionsFixture::SetUp() {
    backend = std::make_unique<platform::EmbeddedBackend>(dir.path(), clock);
    auto options = testing_support::cheapAuthOptions();
    backend->setAuthOptions(options);
    ASSERT_TRUE(backend->open());
    put(u"accounts/fam"_s, {{u"name"_s, u"Family"_s}, {u"timezone"_s, u"Europe/Helsinki"_s}});
    // The constructor takes gems, money and tokens after its first argument, so av1 starts with 4
    // gems, 2 money and 10 tokens. The expected balances in the tests are worked out from these
    // numbers.
    put(u"accounts/fam/avatars/av1"_s,
        {{u"name"_s, u"Ann"_s}, {u"pointsObj"_s, ActivityReward(0, 4, 2, 10).forRequest()}});
}

void ReactionsFixture::TearDown() {
    // The reactions hold the back end's auth store, client and storage, so they go first.
    reactions.reset();
    backend.reset();
}

// Calling this again replaces the reactions. The new ones are built before the assignment destroys
// the old ones, so both exist for a moment over the same store.
void ReactionsFixture::startReactions(bool follow, server::SignUpOptions signUp) {
    server::ReactionOptions options;
    options.signUp = std::move(signUp);
    options.scheduleSummaries = false;
    options.followChanges = follow;
    options.storage = &backend->storage();
    // As the server runs them: through the back end's own client.
    reactions = std::make_unique<server::Reactions>(backend->authStore(), *backend->serverFirestore(), clock, options);
}

void ReactionsFixture::put(const QString& path, const ValueMap& data) {
    auto written = run(db().doc(path).set(data));
    // A failed ASSERT only returns from put(); the test that called it runs on.
    ASSERT_TRUE(written) << written.error().message.toStdString();
}

ValueMap ReactionsFixture::get(const QString& path) {
    auto read = run(db().doc(path).get());
    // A failed read comes back as an empty map without failing the test.
    return read ? read->data() : ValueMap{};
}

bool ReactionsFixture::exists(const QString& path) {
    auto read = run(db().doc(path).get());
    // A failed read counts as a missing document here.
    return read && read->exists();
}

namespace {
ActivityReward balanceOf(const ValueMap& avatar) {
    const Value* points = avatar.find(u"pointsObj");
    // A missing pointsObj, or one that is not a map, is parsed like an empty map.
    return ActivityReward::fromJson(points && points->asMap() ? *points->asMap() : ValueMap{});
}
}  // namespace

double ReactionsFixture::tokensOf(const QString& avatar) { return balanceOf(get(u"accounts/fam/avatars/"_s + avatar)).tokens; }
double ReactionsFixture::gemsOf(const QString& avatar) { return balanceOf(get(u"accounts/fam/avatars/"_s + avatar)).gems; }
double ReactionsFixture::moneyOf(const QString& avatar) {
    return balanceOf(get(u"accounts/fam/avatars/"_s + avatar)).poketMoney;
}

// The amounts come as tokens, gems, money, while ActivityReward wants gems, money, tokens, so they
// are reordered for "given". The null "doneAt" marks the movement as pending, and the empty
// "recurringCalendars" makes it a single movement and not a standing order.
ValueMap ReactionsFixture::movement(const QString& action, double tokens, double gems, double money) {
    return {{u"accountId"_s, u"fam"_s},
            {u"action"_s, action},
            {u"avatarMap"_s, ValueMap{{u"av1"_s, u""_s}}},
            {u"avatarId"_s, u"av1"_s},
            {u"createdAt"_s, platform::Timestamp::fromDateTime(clock.now())},
            {u"description"_s, u""_s},
            {u"given"_s, ActivityReward(0, gems, money, tokens).forRequest()},
            {u"doneAt"_s, Value()},
            {u"recurringCalendars"_s, ValueList{}},
            {u"createdByAvatarId"_s, Value()},
            {u"linkedSessionId"_s, Value()}};
}

// The cost is whatever `timeInTokens` says; the second counts are fixed and do not follow from it.
// "updatedAt" is an hour after `createdAt`, so a session made ten minutes ago has an update time
// fifty minutes ahead of the clock.
ValueMap ReactionsFixture::session(const QDateTime& createdAt, bool finished, double timeInTokens,
                                   std::optional<bool> paid) {
    ValueMap data{{u"avatarId"_s, u"av1"_s},
                  {u"createdAt"_s, platform::Timestamp::fromDateTime(createdAt)},
                  {u"deviceId"_s, u"dev1"_s},
                  {u"discountedSeconds"_s, 0.0},
                  {u"finished"_s, finished},
                  {u"illegally"_s, false},
                  {u"info"_s, ValueMap{}},
                  {u"profileId"_s, u"mode1"_s},
                  {u"secondsOffline"_s, 600.0},
                  {u"secondsOnPoints"_s, 300.0},
                  {u"secondsOnline"_s, 3000.0},
                  {u"timeInTokens"_s, timeInTokens},
                  {u"updatedAt"_s, platform::Timestamp::fromDateTime(createdAt.addSecs(3600))},
                  {u"userId"_s, u"u1"_s},
                  {u"historicalMultipliers"_s, ValueList{}}};
    // Passing nullopt leaves the field out altogether, which is a different case from "paid" being
    // false.
    if (paid) data.insert(u"paid"_s, *paid);
    return data;
}

}  // namespace reactions_test
