/*
 * Checks who may vote, how often, and who may change surveys. The store tests sign someone in, act
 * through the service as that user, then read the outcome through the server-side handle to see
 * what was really stored. Votes come back as results to run, while add, setEnabled and remove hand
 * back nothing the tests use, so their effects are awaited by processing events. The last tests
 * need no store: they check how a survey's text and map key are read.
 */
#include "app/services/survey_service.h"

#include "app/main/globals_provider.h"
#include "platform/auth/auth_types.h"
#include "platform/firestore/firestore.h"
#include "server/server.h"
#include "tests/support/app_test.h"
#include "tests/support/cheap_auth_options.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;
using testing_support::run;

namespace {

// Gives "(none)" when the key is missing or not text, so a failed comparison prints something
// readable instead of dereferencing null.
QString surveyVotesText(const ValueMap& map, QStringView key) {
    const QString* text = map.value(key).asText();
    return text ? *text : u"(none)"_s;
}

// The surveys service over a store that judges every request by the access rules, with
// a family member or a staff member signed in.
class SurveyVotesTest : public testing_support::AppTest {
protected:
    // The auth options are set before the base SetUp runs, and the server is built on the backend
    // after it. The avatars must exist before a test votes, since a vote is checked against the
    // avatars of its account.
    void SetUp() override {
        backend().setAuthOptions(testing_support::cheapAuthOptions());
        AppTest::SetUp();
        server_ = std::make_unique<server::Server>(backend());
        // The members who answer; "av9" is another family's.
        for (const QString& avatar : {u"av1"_s, u"av2"_s}) store(u"accounts/fam/avatars/"_s + avatar, {{u"name"_s, avatar}});
        store(u"accounts/other/avatars/av9"_s, {{u"name"_s, u"Otto"_s}});
    }
    // The claims are set before the sign-in, so the session starts with them. ASSERT macros need a
    // function returning void, which is why this helper and store() hand nothing back.
    void signIn(const QString& email, const ValueMap& claims) {
        auto created = run(backend().authStore().createUser(email, u"Secret-pass-1"_s));
        ASSERT_TRUE(created);
        ASSERT_TRUE(backend().authStore().setCustomClaims(created->uid, claims));
        ASSERT_TRUE(run(clients().auth->signInWithEmailAndPassword(email, u"Secret-pass-1"_s)));
    }
    void signInMember() { signIn(u"ann@family.test"_s, {{u"account_id"_s, u"fam"_s}}); }
    void signInStaff() { signIn(u"sam@service.test"_s, {{QString::fromUtf16(platform::kStaffClaim), true}}); }

    // Goes through the server-side handle, so a test can place documents that the signed-in user
    // may not write, such as a survey while a member is signed in.
    void store(const QString& path, const ValueMap& fields) {
        ASSERT_TRUE(run(backend().serverFirestore()->doc(path).set(fields)));
    }
    // A failed read and a missing document both give nullopt.
    std::optional<ValueMap> stored(const QString& path) {
        auto read = run(backend().serverFirestore()->doc(path).get());
        if (!read || !read->exists()) return std::nullopt;
        return read->data();
    }
    SurveyService& service() { return container().surveyService(); }

    std::unique_ptr<server::Server> server_;
};

TEST_F(SurveyVotesTest, AVoteIsStoredOnceAndASecondDeviceLeavesTheFirst) {
    signInMember();
    // Another device of the family answered first.
    store(u"survey_votes/s1_av1"_s, {{u"surveyId"_s, u"s1"_s},
                                     {u"avatarId"_s, u"av1"_s},
                                     {u"accountId"_s, u"fam"_s},
                                     {u"optionIndex"_s, qint64(2)}});
    // The result has two layers: the outer one says whether the request worked, the inner one
    // whether this call stored its vote. s1_av1 already holds option 2, so voting 0 succeeds,
    // yields false and leaves the 2.
    auto again = run(service().vote(u"s1"_s, u"av1"_s, u"fam"_s, 0, u"ann@family.test"_s));
    ASSERT_TRUE(again);
    EXPECT_FALSE(*again);
    EXPECT_EQ(stored(u"survey_votes/s1_av1"_s)->value(u"optionIndex").asInteger(), std::optional<qint64>(2));

    // The limit is one vote per member, not per family: av2 has no document yet, so its vote is
    // stored.
    auto first = run(service().vote(u"s1"_s, u"av2"_s, u"fam"_s, 1, u"ann@family.test"_s));
    ASSERT_TRUE(first);
    EXPECT_TRUE(*first);
    const auto vote = stored(u"survey_votes/s1_av2"_s);
    ASSERT_TRUE(vote);
    EXPECT_EQ(surveyVotesText(*vote, u"surveyId"), u"s1"_s);
    EXPECT_EQ(surveyVotesText(*vote, u"avatarId"), u"av2"_s);
    EXPECT_EQ(surveyVotesText(*vote, u"accountId"), u"fam"_s);
    EXPECT_EQ(vote->value(u"optionIndex").asInteger(), std::optional<qint64>(1));
    EXPECT_EQ(surveyVotesText(*vote, u"userEmail"), u"ann@family.test"_s);
    EXPECT_TRUE(vote->value(u"createdAt").isTimestamp());
}

TEST_F(SurveyVotesTest, TwoDevicesVotingAtOnceStoreOneVote) {
    signInMember();
    // Both start before either finishes: a read followed by a separate write would let
    // both write.
    auto one = service().vote(u"s1"_s, u"av1"_s, u"fam"_s, 0, std::nullopt);
    auto two = service().vote(u"s1"_s, u"av1"_s, u"fam"_s, 1, std::nullopt);
    auto first = run(std::move(one));
    auto second = run(std::move(two));
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(*first, *second) << "exactly one of them stores its vote";
    const auto vote = stored(u"survey_votes/s1_av1"_s);
    ASSERT_TRUE(vote);
    // Which call wins is left open. If the first yields true, option 0 must be stored, otherwise
    // option 1.
    EXPECT_EQ(vote->value(u"optionIndex").asInteger(), std::optional<qint64>(*first ? 0 : 1));
}

TEST_F(SurveyVotesTest, WithoutAMemberOrAFamilyNothingIsWritten) {
    signInMember();
    // A missing id, an empty one and one with a slash, which would split the document path into
    // further segments, all give a successful result holding false. The first entry spells out the
    // pair type because nested braces alone give the loop nothing to deduce it from.
    for (const auto& [avatar, account] :
         {std::pair<std::optional<QString>, std::optional<QString>>{std::nullopt, u"fam"_s},
          {u"av1"_s, std::nullopt},
          {u""_s, u"fam"_s},
          {u"a/b"_s, u"fam"_s}}) {
        auto voted = run(service().vote(u"s1"_s, avatar, account, 0, std::nullopt));
        ASSERT_TRUE(voted);
        EXPECT_FALSE(*voted);
    }
    auto listing = backend().serverFirestore()->collection(u"survey_votes"_s).get();
    EXPECT_TRUE(run(std::move(listing))->isEmpty());
}

// A vote names an avatar of the voting family, under that avatar's id: another family's
// member, an unknown one or another id is refused.
TEST_F(SurveyVotesTest, AVoteNamesAMemberOfTheVotingFamily) {
    signInMember();
    // av9 belongs to another account, nobody has no avatar document, and av1 is a real member
    // whose vote sits under s1_x instead of s1_av1.
    const struct {
        const char16_t* path;
        const char16_t* avatar;
    } cases[] = {{u"survey_votes/s1_av9", u"av9"}, {u"survey_votes/s1_nobody", u"nobody"}, {u"survey_votes/s1_x", u"av1"}};
    for (const auto& c : cases) {
        const ValueMap vote{{u"surveyId"_s, u"s1"_s},
                            {u"avatarId"_s, QString::fromUtf16(c.avatar)},
                            {u"accountId"_s, u"fam"_s},
                            {u"optionIndex"_s, qint64(0)}};
        // Written straight to the client's documents, past the service and its own checks, so that
        // the access rules have to refuse it.
        EXPECT_FALSE(run(clients().documents->doc(QString::fromUtf16(c.path)).set(vote)))
            << QString::fromUtf16(c.path).toStdString();
    }
    EXPECT_TRUE(run(service().vote(u"s1"_s, u"av2"_s, u"fam"_s, 0, std::nullopt)));
}

TEST_F(SurveyVotesTest, AVoteForAnotherFamilyIsRefusedAndReportedAsAFailure) {
    signInMember();
    auto voted = run(service().vote(u"s1"_s, u"av9"_s, u"other"_s, 0, std::nullopt));
    // A refusal by the rules is a failed result, unlike the unusable ids above, which succeed with
    // false.
    EXPECT_FALSE(voted);
    EXPECT_FALSE(stored(u"survey_votes/s1_av9"_s));
}

TEST_F(SurveyVotesTest, StaffAddListNewestFirstAndDeleteASurveyWithItsVotesOnly) {
    signInStaff();
    store(u"surveys/old"_s,
          {{u"mapKey"_s, u"surveys::old"_s}, {u"enabled"_s, true}, {u"createdAt"_s, platform::Timestamp{1000, 0}}});
    store(u"surveys/undated"_s, {{u"mapKey"_s, u"surveys::undated"_s}});
    // Only the key and the creator are filled in: adding must supply createdAt, and enabled stays
    // false until staff switch it on.
    Survey added;
    added.mapKey = u"surveys::new"_s;
    added.createdBy = u"sam@service.test"_s;
    service().add(added);

    std::vector<Survey> listed;
    // listed is declared before the subscription that writes to it by reference, so it is
    // destroyed after it; votes and results below keep the same order.
    auto listening = service().getAllSurveys([&](const std::vector<Survey>& surveys) { listed = surveys; });
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return listed.size() == 3; }));
    EXPECT_EQ(listed[0].mapKey, u"surveys::new"_s);
    EXPECT_EQ(listed[0].createdBy, u"sam@service.test"_s);
    EXPECT_TRUE(listed[0].createdAt);
    EXPECT_FALSE(listed[0].enabled);
    EXPECT_EQ(listed[1].mapKey, u"surveys::old"_s);
    EXPECT_EQ(listed[2].mapKey, u"surveys::undated"_s);

    for (int i = 0; i < 3; ++i)
        store(u"survey_votes/old_av%1"_s.arg(i),
              {{u"surveyId"_s, u"old"_s}, {u"avatarId"_s, u"av%1"_s.arg(i)}, {u"accountId"_s, u"fam"_s}});
    store(u"survey_votes/undated_av1"_s,
          {{u"surveyId"_s, u"undated"_s}, {u"avatarId"_s, u"av1"_s}, {u"accountId"_s, u"fam"_s}});
    std::vector<SurveyVote> votes;
    auto results = service().getVotesForSurveyStream(u"old"_s, [&](const std::vector<SurveyVote>& v) { votes = v; });
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return votes.size() == 3; }));

    service().setEnabled(u"undated"_s, true);
    service().remove(u"old"_s);
    // A null id names no survey. That undated and its vote survive, as checked below, covers this
    // call too.
    service().remove(QString());
    // The calls return before the store has changed, so the test waits for the survey and one of
    // its votes to go.
    ASSERT_TRUE(testing_support::processEventsUntil(
        [&] { return !stored(u"surveys/old"_s) && !stored(u"survey_votes/old_av2"_s); }));
    EXPECT_FALSE(stored(u"survey_votes/old_av0"_s));
    EXPECT_TRUE(stored(u"survey_votes/undated_av1"_s));
    EXPECT_EQ(stored(u"surveys/undated"_s)->value(u"enabled").asBool(), std::optional(true));
}

TEST_F(SurveyVotesTest, AFamilyMemberCannotCurateSurveys) {
    signInMember();
    store(u"surveys/s1"_s, {{u"mapKey"_s, u"surveys::s1"_s}, {u"enabled"_s, true}});
    Survey added;
    added.mapKey = u"surveys::mine"_s;
    service().add(added);
    service().setEnabled(u"s1"_s, false);
    // Pending events are worked off before reading; otherwise unchanged data could just mean that
    // the requests had not run yet.
    testing_support::drainEvents();
    auto listing = backend().serverFirestore()->collection(u"surveys"_s).get();
    EXPECT_EQ(run(std::move(listing))->size(), 1);
    EXPECT_EQ(stored(u"surveys/s1"_s)->value(u"enabled").asBool(), std::optional(true));
}

// The question is the text without its option lines; the options are the marked lines.
struct SurveyTextCase {
    const char16_t* text;
    const char16_t* body;
    QStringList options;
};

class SurveyTextTest : public ::testing::TestWithParam<SurveyTextCase> {};

TEST_P(SurveyTextTest, QuestionAndOptions) {
    const SurveyTextCase& c = GetParam();
    EXPECT_EQ(Survey::bodyOf(QString::fromUtf16(c.text)), QString::fromUtf16(c.body));
    EXPECT_EQ(Survey::optionsOf(QString::fromUtf16(c.text)), c.options);
}

// An option line is - or *, with blanks allowed in front, then at least one blank and some text.
// So "* Weekly " gives Weekly, while "-x" has no blank and "-  " no text, and both stay in the
// body. The body is trimmed at its ends but keeps inner empty lines.
INSTANTIATE_TEST_SUITE_P(
    Texts, SurveyTextTest,
    ::testing::Values(
        SurveyTextCase{
            u"How often?\n- Daily\n* Weekly \n  - Never", u"How often?", {u"Daily"_s, u"Weekly"_s, u"Never"_s}},
        SurveyTextCase{u"  **Bold** question\n\n-  \n-x\n- ok", u"**Bold** question\n\n-  \n-x", {u"ok"_s}},
        SurveyTextCase{u"No options at all", u"No options at all", {}},
        // Options before, between and after the body lines.
        SurveyTextCase{u"Which screen?\n- Maps\n  * Reports\n-NoBlank\nThank you.",
                       u"Which screen?\n-NoBlank\nThank you.",
                       {u"Maps"_s, u"Reports"_s}},
        // A carriage return stops the option pattern: every line is body.
        SurveyTextCase{u"Which screen?\r\n- Maps\r\n- Reports\r\n", u"Which screen?\r\n- Maps\r\n- Reports", {}},
        SurveyTextCase{u"- Maps\n- Reports", u"", {u"Maps"_s, u"Reports"_s}}, SurveyTextCase{u"", u"", {}}));

// A key is exactly two parts around "::", each with more than blanks: "a::" lacks the second, "
// ::q1" has a blank first, and "a::b::c" has one too many.
TEST(SurveyMapKey, TwoPartsThatAreNotBlank) {
    EXPECT_TRUE(Survey::isValidMapKey(u"surveys::feature_priority"_s));
    for (const QString& key : {u""_s, u"surveys"_s, u"a::"_s, u" ::q1"_s, u"a::b::c"_s})
        EXPECT_FALSE(Survey::isValidMapKey(key)) << key.toStdString();
}

}  // namespace
