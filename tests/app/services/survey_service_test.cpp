#include "app/services/survey_service.h"

#include "server/server.h"
#include "tests/app/services/family_services_fixture.h"

#include <QSet>

using namespace Qt::StringLiterals;
using family_testing::FamilyServicesTest;
using platform::Value;
using platform::ValueMap;
using testing_support::processEventsUntil;
using testing_support::run;

namespace {

// A parent of the family "fam" signed in on this computer, under the service's access
// rules; the votes of "fam" and of another family are stored by the back end.
class SurveyServiceTest : public FamilyServicesTest {
protected:
    void SetUp() override {
        FamilyServicesTest::SetUp();
        auto parent = run(backend.auth().createUserWithEmailAndPassword(u"parent@family.test"_s, u"secret-pass-1"_s));
        ASSERT_TRUE(parent);
        ASSERT_TRUE(backend.authStore().setCustomClaims(parent->uid, {{u"account_id"_s, u"fam"_s}}));
        auto& store = *backend.serverFirestore();
        ASSERT_TRUE(run(store.doc(u"surveys/s1"_s).set({{u"enabled"_s, true}, {u"mapKey"_s, u"surveys::s1"_s}})));
        // Read without "enabled": switched off.
        ASSERT_TRUE(run(store.doc(u"surveys/s2"_s).set({{u"mapKey"_s, u"surveys::s2"_s}})));
        storeVote(u"s1_av1"_s, u"s1"_s, u"av1"_s, u"fam"_s);
        storeVote(u"s2_av1"_s, u"s2"_s, u"av1"_s, u"fam"_s);
        storeVote(u"s1_av2"_s, u"s1"_s, u"av2"_s, u"fam"_s);
        // Another family that has a member with the same id.
        storeVote(u"s2_av1_other"_s, u"s2"_s, u"av1"_s, u"other"_s);
        server = std::make_unique<server::Server>(backend);
    }
    void TearDown() override {
        server.reset();
        FamilyServicesTest::TearDown();
    }
    void storeVote(const QString& id, const QString& survey, const QString& avatar, const QString& account) {
        ASSERT_TRUE(run(backend.serverFirestore()
                            ->doc(u"survey_votes/"_s + id)
                            .set({{u"surveyId"_s, survey},
                                  {u"avatarId"_s, avatar},
                                  {u"accountId"_s, account},
                                  {u"optionIndex"_s, 0}})));
    }
    SurveyService& surveys() { return provider->surveyService(); }

    std::unique_ptr<server::Server> server;
};

QSet<QString> surveyIdsOf(const std::vector<SurveyVote>& votes) {
    QSet<QString> ids;
    for (const SurveyVote& vote : votes) ids.insert(vote.surveyId);
    return ids;
}

TEST_F(SurveyServiceTest, EverySurveyArrivesAndOneWithoutTheSwitchIsOff) {
    std::optional<std::vector<Survey>> delivered;
    const auto subscription = surveys().getAllSurveys([&](const std::vector<Survey>& list) { delivered = list; });
    ASSERT_TRUE(processEventsUntil([&] { return delivered.has_value(); }));
    ASSERT_EQ(delivered->size(), 2u);
    for (const Survey& survey : *delivered) EXPECT_EQ(survey.enabled, survey.id == u"s1"_s) << survey.id->toStdString();
}

// The rules let a family read only the votes that carry its account id: a query by the
// member alone is refused, so the member's votes are asked for within the family.
TEST_F(SurveyServiceTest, AMembersVotesAreReadWithinTheFamilyOnly) {
    std::optional<std::vector<SurveyVote>> delivered;
    const auto subscription =
        surveys().getAvatarVotes(u"av1"_s, u"fam"_s, [&](const std::vector<SurveyVote>& votes) { delivered = votes; });
    ASSERT_TRUE(processEventsUntil([&] { return delivered.has_value(); }));
    EXPECT_EQ(surveyIdsOf(*delivered), (QSet<QString>{u"s1"_s, u"s2"_s}));
    EXPECT_EQ(delivered->size(), 2u);  // not the other family's vote of a member with the same id
    EXPECT_FALSE(loggedFrom(u"SurveyService"_s, u"getAvatarVotes"_s));

    // What the member alone would ask for is refused.
    auto byMemberOnly =
        run(documents().collection(u"survey_votes"_s).where(u"avatarId"_s, u"==", Value(u"av1"_s)).get());
    EXPECT_FALSE(byMemberOnly);

    // A new vote of the member arrives live.
    ASSERT_TRUE(run(backend.serverFirestore()->doc(u"surveys/s3"_s).set({{u"enabled"_s, true}})));
    storeVote(u"s3_av1"_s, u"s3"_s, u"av1"_s, u"fam"_s);
    ASSERT_TRUE(processEventsUntil([&] { return delivered->size() == 3u; }));
}

TEST_F(SurveyServiceTest, WithoutAFamilyNothingIsAskedFor) {
    bool delivered = false;
    for (const std::optional<QString>& account : {std::optional<QString>(), std::optional(u"a/b"_s)}) {
        const auto subscription =
            surveys().getAvatarVotes(u"av1"_s, account, [&](const std::vector<SurveyVote>&) { delivered = true; });
        testing_support::drainEvents();
    }
    EXPECT_FALSE(delivered);
    EXPECT_TRUE(loggedFrom(u"SurveyService"_s, u"getAvatarVotes"_s));
}

}  // namespace
