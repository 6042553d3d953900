#include "app/constants/generated_environment.h"
#include "app/services/firestore_provider.h"
#include "app/services/localisation_collections.h"
#include "app/services/localisation_service_new.h"
#include "app/utils/loc_key.h"
#include "platform/auth/auth_client.h"
#include "platform/auth/auth_types.h"
#include "platform/backend/embedded_backend.h"
#include "platform/storage/storage.h"
#include "platform/value/value_json.h"
#include "server/seed/english_seed.h"
#include "server/server.h"
#include "tests/support/app_test.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;
using testing_support::processEventsUntil;
using testing_support::run;

namespace {

// Staff edit the translation table through the App; the back end republishes the edited
// language, and a family's program reads it at its next check, without a restart.
class LocalisationRepublishTest : public testing_support::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        server = std::make_unique<server::Server>(backend());
        // The App finds the manifest on the back end's own download host.
        const QString enUrl = *entry(u"en"_s).value(u"url").asText();
        GeneratedEnvironment::set(
            {{u"storageUrl"_s, enUrl.left(enUrl.indexOf(u"/v0/b/"))},
             {u"firebase"_s, ValueMap{{u"storageBucketShareDrive"_s, QString::fromUtf16(server::kShareDriveBucket)}}}});
        auto user = run(backend().auth().createUserWithEmailAndPassword(u"staff@service.test"_s, u"secret-pass-1"_s));
        ASSERT_TRUE(user);
        ASSERT_TRUE(
            backend().authStore().setCustomClaims(user->uid, {{QString::fromUtf16(platform::kStaffClaim), true}}));
        texts = std::make_unique<LocalisationCollections>(container().firestoreProvider().instance());
    }
    void TearDown() override {
        texts.reset();
        server.reset();
        AppTest::TearDown();
    }
    ValueMap entry(const QString& code) {
        const auto bytes =
            backend().storage().getNow(QString::fromUtf16(server::kShareDriveBucket),
                                       QString::fromUtf16(server::kManifestPath), 1 << 20);
        if (!bytes) return {};
        const auto manifest = platform::parseJson(QByteArrayView(*bytes));
        const ValueMap* locales = manifest->asMap()->value(u"locales").asMap();
        const ValueMap* found = locales ? locales->value(code).asMap() : nullptr;
        return found ? *found : ValueMap();
    }
    void edit(const QString& value) {
        LocalisationNew text;
        text.pageKey = u"global"_s;
        text.textKey = u"cancel"_s;
        text.value = value;
        text.locale = LangEnum::DE;
        ASSERT_TRUE(run(texts->save(text)));
    }
    // The publisher saw the edit (`value` in `code`); its quiet time passes on the clock.
    int publishAfterQuiet(const QString& value, const QString& code = u"de"_s) {
        EXPECT_TRUE(processEventsUntil([&] {
            const platform::ValueList* texts = server->localisationPublishing().pendingTexts(code);
            if (!texts) return false;
            for (const Value& row : *texts)
                if (row.asList()->at(2) == Value(value)) return true;
            return false;
        }));
        advance(std::chrono::seconds(3));
        return server->localisationPublishing().publishDue();
    }

    std::unique_ptr<server::Server> server;
    std::unique_ptr<LocalisationCollections> texts;
};

TEST_F(LocalisationRepublishTest, AStaffEditReachesAFamilyInThatLanguage) {
    EXPECT_FALSE(entry(u"de"_s).contains(u"hash"_s));
    // Two edits in a row: one publication, of the last.
    edit(u"Abbrechen"_s);
    edit(u"Lieber nicht"_s);
    EXPECT_EQ(publishAfterQuiet(u"Lieber nicht"_s), 1);
    const Value hash = entry(u"de"_s).value(u"hash");
    ASSERT_TRUE(hash.asText());
    // The same texts again write nothing.
    const auto again = server::publishLocalisationExport(
        backend().storage(), QString::fromUtf16(server::kShareDriveBucket), u"de"_s,
        server::localisationExportOf(
            {Value(platform::ValueList{Value(u"global"_s), Value(u"cancel"_s), Value(u"Lieber nicht"_s)})}));
    ASSERT_TRUE(again);
    EXPECT_FALSE(*again);
    EXPECT_EQ(entry(u"de"_s).value(u"hash"), hash);

    // The family's program, set to German, picks the table up at its next check.
    LocalisationServiceNew::setSelectedLanguage(LangEnum::DE);
    run(container().localisationServiceNew().refreshFromExport());
    EXPECT_EQ(locText(u"global"_s, u"cancel"_s), u"Lieber nicht"_s);

    edit(u"Abbrechen"_s);
    EXPECT_EQ(publishAfterQuiet(u"Abbrechen"_s), 1);
    run(container().localisationServiceNew().refreshFromExport());
    EXPECT_EQ(locText(u"global"_s, u"cancel"_s), u"Abbrechen"_s);
}

// English published from the shipped texts and from an unchanged collection is the same
// export: the seed's first start publishes nothing twice, and staff's English edits stay
// published across a restart of the back end.
TEST_F(LocalisationRepublishTest, EnglishEditsSurviveTheNextStart) {
    const Value shippedHash = entry(u"en"_s).value(u"hash");
    advance(std::chrono::seconds(3));
    EXPECT_EQ(server->localisationPublishing().publishDue(), 0);
    LocalisationNew text;
    text.pageKey = u"global"_s;
    text.textKey = u"cancel"_s;
    text.value = u"Never mind"_s;
    text.locale = LangEnum::EN;
    ASSERT_TRUE(run(texts->save(text)));
    EXPECT_EQ(publishAfterQuiet(u"Never mind"_s, u"en"_s), 1);
    const Value edited = entry(u"en"_s).value(u"hash");
    EXPECT_NE(edited, shippedHash);
    EXPECT_EQ(entry(u"en"_s).value(u"shippedHash"), shippedHash);
    // The next start finds the shipped texts published already and leaves the edit.
    const auto again = server::publishEnglishTexts(backend().storage(), server::shippedEnglishTexts(),
                                                   QString::fromUtf16(server::kShareDriveBucket),
                                                   backend().serverFirestore());
    ASSERT_TRUE(again);
    EXPECT_FALSE(*again);
    EXPECT_EQ(entry(u"en"_s).value(u"hash"), edited);
}

}  // namespace
