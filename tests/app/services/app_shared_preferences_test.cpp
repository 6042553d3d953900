/*
 * Drives the process-wide AppSharedPreferences object against an embedded back end whose files lie
 * in a temporary folder. The fixture resets the singleton, opens a back end over the folder, gives
 * its preferences client to the singleton and initialises it, in that order. Reopening repeats
 * these steps over the same folder, so later reads show what reached the store and not what was
 * held in memory. Tests write through the service or straight through the back end, and often
 * check from the other side. The tests at the end use no back end: they set static build values
 * and package details and check the answers derived from them.
 */
#include "app/constants/generated_environment.h"
#include "app/services/app_shared_preferences.h"
#include "app/utils/package_info.h"
#include "platform/backend/embedded_backend.h"
#include "platform/preferences/async_preferences.h"
#include "platform/value/value_json.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;
using testing_support::run;

namespace {

class AppSharedPreferencesTest : public testing::Test {
protected:
    // A failed assertion in open() leaves only open(). In SetUp that still keeps the test body
    // from running, but after a reopen() the body would go on.
    void SetUp() override { open(); }
    void TearDown() override { prefs().reset(); }
    void open() {
        // The singleton outlives every fixture, so it must let go of the old client before the
        // back end behind that client is replaced.
        prefs().reset();
        // The new back end is constructed before the assignment destroys the old one, so for a
        // moment both exist over one folder.
        backend_ = std::make_unique<platform::EmbeddedBackend>(dir_.path());
        ASSERT_TRUE(backend_->open());
        prefs().configure(backend_->clients().preferences);
        ASSERT_TRUE(run(prefs().initialize()));
    }
    // A fresh store over the same file: what survives a restart.
    void reopen() {
        // Setters such as setCorrectionTimeOffset return nothing to wait for; their queued work
        // gets its turn here, before the store is read afresh.
        drain();
        open();
    }
    static void drain() { testing_support::drainEvents(); }
    static AppSharedPreferences& prefs() { return AppSharedPreferences::instance(); }
    // Asks the back end and not the singleton, so a default supplied by a getter cannot pass for a
    // stored value. The read itself must succeed, as its result is dereferenced; a key that is not
    // there gives an empty optional.
    std::optional<Value> onDisk(const QString& key) { return *run(backend_->asyncPreferences().get(key)); }

    // Declared before the back end because members are destroyed in reverse: the back end goes
    // first, then the folder it works in.
    QTemporaryDir dir_;
    std::unique_ptr<platform::EmbeddedBackend> backend_;
};

TEST_F(AppSharedPreferencesTest, DefaultsOfAnEmptyStore) {
    EXPECT_EQ(prefs().getCorrectionTimeOffset(), 0);
    // The step counts from 1 when nothing is stored, unlike the two numbers around it.
    EXPECT_EQ(prefs().getOnboardingFinishStep(), 1);
    EXPECT_EQ(prefs().getStartupFailedCount(), 0);
    EXPECT_FALSE(prefs().getHasManuallyNavigatedToDashboard());
    EXPECT_FALSE(prefs().isAutomationEnabled());
    EXPECT_EQ(prefs().getSelectedLanguage(), LangEnum::EN);
    EXPECT_EQ(prefs().getAccountId(), std::nullopt);
    // Two layers: the outer result says the read worked, the inner optional that nothing was
    // stored.
    EXPECT_EQ(*run(prefs().getOnboard()), std::nullopt);
}

TEST_F(AppSharedPreferencesTest, ValuesSurviveARestartAndAbsentRemoves) {
    prefs().setCorrectionTimeOffset(42);
    prefs().setCorrectionTimeZone(u"Europe/Berlin"_s);
    ASSERT_TRUE(run(prefs().setAccountId(u"acc1"_s)));
    ASSERT_TRUE(run(prefs().setSelectedLanguage(LangEnum::FR)));
    ASSERT_TRUE(run(prefs().setOnboard(ValueMap{{u"step"_s, 2}})));
    reopen();
    EXPECT_EQ(prefs().getCorrectionTimeOffset(), 42);
    EXPECT_EQ(prefs().getCorrectionTimeZone(), u"Europe/Berlin"_s);
    EXPECT_EQ(prefs().getAccountId(), u"acc1"_s);
    // The language is stored as its lower-case code, not as the number of the enum.
    EXPECT_EQ(onDisk(u"language"_s), Value(u"fr"));
    EXPECT_EQ(*run(prefs().getOnboard()), (ValueMap{{u"step"_s, 2}}));

    // Setting the default offset drops the key instead of storing a 0. The getter answers 0 either
    // way, so only the look at the store below can tell the two apart.
    prefs().setCorrectionTimeOffset(0);
    ASSERT_TRUE(run(prefs().setAccountId(std::nullopt)));
    reopen();
    EXPECT_FALSE(onDisk(u"correction_time_offset"_s));
    EXPECT_EQ(prefs().getCorrectionTimeOffset(), 0);
    EXPECT_FALSE(onDisk(u"account_id"_s));
}

TEST_F(AppSharedPreferencesTest, LanguageCodesReadCaseInsensitivelyWithEnglishFallback) {
    // Unknown "xx" falls back to English, while "FR" and "fr" both give French. The codes are
    // written behind the service's back, so each needs a reopen before the getter can see it.
    for (auto [stored, expected] : {std::pair{u"xx"_s, LangEnum::EN}, std::pair{u"FR"_s, LangEnum::FR}, std::pair{u"fr"_s, LangEnum::FR}}) {
        ASSERT_TRUE(run(backend_->asyncPreferences().set(u"language"_s, stored)));
        reopen();
        EXPECT_EQ(prefs().getSelectedLanguage(), expected) << stored.toStdString();
    }
}

TEST_F(AppSharedPreferencesTest, ClaimsCacheHoldsOneUser) {
    ASSERT_TRUE(run(prefs().setLastUserClaims(u"u1"_s, ValueMap{{u"staff"_s, true}})));
    // There is one slot: storing u2 pushes out u1. The getter compares the user as well, so asking
    // for u1 gives nothing rather than u2's claims.
    ASSERT_TRUE(run(prefs().setLastUserClaims(u"u2"_s, ValueMap{{u"staff"_s, false}})));
    EXPECT_EQ(prefs().getLastUserClaims(u"u1"_s), std::nullopt);
    EXPECT_EQ(prefs().getLastUserClaims(u"u2"_s), (ValueMap{{u"staff"_s, false}}));
    ASSERT_TRUE(run(prefs().removeUserClaims()));
    EXPECT_EQ(prefs().getLastUserClaims(u"u2"_s), std::nullopt);
}

TEST_F(AppSharedPreferencesTest, ForgotPinRecordsCountExpireAndKeepOnlyADigest) {
    const QDateTime sent(QDate(2024, 5, 1), QTime(9, 0), QTimeZone::utc());
    // Two mails for one user: the count goes to 2 and the second code replaces the first, which is
    // why 123456 no longer verifies below.
    prefs().setForgotPinEmailSentTimes(u"u1"_s, sent, u"123456"_s);
    prefs().setForgotPinEmailSentTimes(u"u1"_s, sent, u"654321"_s);
    // The caller passes the current time, so expiry can be tested without waiting; 59 minutes is
    // inside the hour.
    auto record = prefs().getForgotPinEmailSentTimes(u"u1"_s, sent.addSecs(59 * 60));
    ASSERT_TRUE(record && *record);
    EXPECT_EQ((**record).first, 2);
    EXPECT_EQ((**record).second, sent);
    // The third part is derived from the code and does not show it; a typed code can only be
    // checked through verifyForgotPinCode.
    EXPECT_FALSE((**record).third.contains(u"654321"));
    EXPECT_TRUE(AppSharedPreferences::verifyForgotPinCode(u"654321"_s, (**record).third));
    EXPECT_FALSE(AppSharedPreferences::verifyForgotPinCode(u"123456"_s, (**record).third));
    // Exactly one hour old is still valid; older is removed with its key.
    EXPECT_TRUE(*prefs().getForgotPinEmailSentTimes(u"u1"_s, sent.addSecs(3600)));
    EXPECT_FALSE(*prefs().getForgotPinEmailSentTimes(u"u1"_s, sent.addSecs(61 * 60)));
    // u1 had the only record, so its expiry must take the whole key out of the store and not leave
    // an empty map behind.
    reopen();
    EXPECT_FALSE(onDisk(u"forgot_pin_email_sent_times"_s));

    prefs().setForgotPinEmailSentTimes(u"a"_s, sent, u"1"_s);
    prefs().setForgotPinEmailSentTimes(u"b"_s, sent, u"2"_s);
    // Records are kept per user under one key, so removing a must leave b's record in place.
    prefs().removeForgotPinEmailSentTimes(u"a"_s);
    EXPECT_FALSE(*prefs().getForgotPinEmailSentTimes(u"a"_s, sent));
    EXPECT_TRUE(*prefs().getForgotPinEmailSentTimes(u"b"_s, sent));
}

TEST_F(AppSharedPreferencesTest, AutomationClearKeepsOnlyTheFlagAndLeavesOtherKeys) {
    // Written past the service, as a key that automationClear does not own and must not touch.
    ASSERT_TRUE(run(backend_->asyncPreferences().set(u"log_keys"_s, platform::ValueList{u"1"})));
    ASSERT_TRUE(run(prefs().setAutomation(true)));
    ASSERT_TRUE(run(prefs().setUserId(u"u"_s)));
    ASSERT_TRUE(run(prefs().automationClear()));
    EXPECT_TRUE(prefs().isAutomationEnabled());
    EXPECT_EQ(prefs().getUserId(), std::nullopt);
    EXPECT_TRUE(onDisk(u"log_keys"_s));

    // Now the flag is taken out of the store altogether. The reopen makes the service forget the
    // value it held, and the clear must then write an explicit false rather than leave the key
    // absent.
    ASSERT_TRUE(run(prefs().setAutomation(false)));
    ASSERT_TRUE(run(backend_->asyncPreferences().remove(u"automation_enabled_key"_s)));
    reopen();
    ASSERT_TRUE(run(prefs().automationClear()));
    EXPECT_EQ(onDisk(u"automation_enabled_key"_s), Value(false));
}

TEST_F(AppSharedPreferencesTest, ADamagedFileIsKeptAsideBeforeANewOneIsStarted) {
    ASSERT_TRUE(run(prefs().setUserId(u"before"_s)));
    // The file has to be spoilt while no back end is open on it, so the steps of open() are done
    // by hand with the damage in between.
    prefs().reset();
    backend_.reset();  // a new start, which reads the file again
    QFile file(dir_.filePath(u"preferences.json"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    file.close();
    backend_ = std::make_unique<platform::EmbeddedBackend>(dir_.path());
    ASSERT_TRUE(backend_->open());
    prefs().configure(backend_->clients().preferences);
    ASSERT_TRUE(run(prefs().initialize()));
    EXPECT_TRUE(run(prefs().setUserId(u"u"_s)));

    // The name has a varying part, hence the pattern. Exactly one copy may exist: the later write
    // must not set a second file aside.
    const QStringList kept = QDir(dir_.path()).entryList({u"preferences.damaged-*.json"_s}, QDir::Files);
    ASSERT_EQ(kept.size(), 1) << kept.join(u", "_s).toStdString();
    QFile aside(dir_.filePath(kept.first()));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    // The copy has to match byte for byte, so that whatever was in the damaged file can still be
    // looked at.
    EXPECT_EQ(aside.readAll(), "{ not json");
}

TEST_F(AppSharedPreferencesTest, WrongKindsReadAsDefaultsAndTheWebBlockManifestBypassesTheCache) {
    // Text where a count is expected must read as 0, with no error and no attempt to make a number
    // of it.
    ASSERT_TRUE(run(backend_->asyncPreferences().set(u"startup_failed_count"_s, u"three"_s)));
    reopen();
    EXPECT_EQ(prefs().getStartupFailedCount(), 0);
    ASSERT_TRUE(run(prefs().setWebBlockManifest(u"{\"v\":1}"_s)));
    EXPECT_EQ(*run(prefs().getWebBlockManifest()), u"{\"v\":1}"_s);
}

TEST(AppSharedPreferencesUninitialised, GivesDefaultsAndRefusesWrites) {
    // Earlier tests may have configured the singleton. After the reset there is no client: getters
    // still answer with defaults, while writes and initialize() report failure.
    AppSharedPreferences::instance().reset();
    EXPECT_EQ(AppSharedPreferences::instance().getOnboardingFinishStep(), 1);
    EXPECT_FALSE(run(AppSharedPreferences::instance().setUserId(u"u"_s)));
    EXPECT_FALSE(run(AppSharedPreferences::instance().initialize()));
}

TEST(AppSharedPreferencesEnvironment, BuildValuesAndVersion) {
    GeneratedEnvironment::set({{u"buildType"_s, u"stage"}, {u"firebase"_s, ValueMap{{u"storageBucketLogs"_s, u"logs"}}}});
    EXPECT_TRUE(AppSharedPreferences::isStaging());
    EXPECT_TRUE(AppSharedPreferences::isProdOrStage());
    EXPECT_FALSE(AppSharedPreferences::isProd());
    EXPECT_EQ(*AppSharedPreferences::storageBucketLogs(), u"logs"_s);
    // An unset base address or build type reads as the text "null", whereas an unset map key reads
    // as empty text. Callers cannot test all of them for emptiness alike.
    EXPECT_EQ(AppSharedPreferences::baseUrl(), u"null"_s);
    EXPECT_EQ(AppSharedPreferences::googleMapsTileApiKey(), u""_s);
    GeneratedEnvironment::set({});
    EXPECT_EQ(AppSharedPreferences::buildType(), u"null"_s);
    EXPECT_FALSE(AppSharedPreferences::storageBucketLogs());

    PackageInfo::setForTests({u"1.0.0"_s, u"7"_s});
    // Version and build number are joined by " + ", so 1.0.0 and 7 give "1.0.0 + 7"; with both
    // empty the separator remains.
    EXPECT_EQ(AppSharedPreferences::appVersion(), u"1.0.0 + 7"_s);
    PackageInfo::setForTests({});
    EXPECT_EQ(AppSharedPreferences::appVersion(), u" + "_s);
}

TEST(GeneratedEnvironment, ShippedSettingsPointAtTheEmbeddedBackEnd) {
    QTemporaryDir system;
    QTemporaryDir program;
    const QStringList installed{system.path(), program.path()};
    // Both folders are still empty, so the shipped settings are used, with the given address
    // filled in as the translation address.
    ASSERT_TRUE(GeneratedEnvironment::loadDefault(installed, u"http://127.0.0.1:4242"_s));
    const ValueMap& env = GeneratedEnvironment::environment();
    EXPECT_EQ(env.value(u"translateUrl"), Value(u"http://127.0.0.1:4242"));
    EXPECT_TRUE(AppSharedPreferences::storageBucketShareDrive());
    // A settings file of the installation replaces the shipped one, the first folder's
    // before the next; a malformed one is refused.
    const auto write = [](const QString& path, const QByteArray& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    // Only the second folder has a file, so the search passes over the first one and takes "local"
    // from here.
    write(program.filePath(u"environment.json"_s), R"({"buildType": "local"})");
    ASSERT_TRUE(GeneratedEnvironment::loadDefault(installed, u""_s));
    EXPECT_TRUE(AppSharedPreferences::isLocalDev());
    write(system.filePath(u"environment.json"_s), R"({"buildType": "stage"})");
    ASSERT_TRUE(GeneratedEnvironment::loadDefault(installed, u""_s));
    EXPECT_EQ(AppSharedPreferences::buildType(), u"stage"_s);
    // This is valid JSON but not an object. The refused load must leave the earlier settings in
    // force, so the build type is still "stage".
    EXPECT_FALSE(GeneratedEnvironment::load("[1]", u""_s));
    EXPECT_EQ(AppSharedPreferences::buildType(), u"stage"_s);
    // The environment is static and would otherwise carry over into whichever test runs next.
    GeneratedEnvironment::set({});
}

}  // namespace
