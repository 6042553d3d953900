/*
 * Runs LocalisationServiceNew against a fake HTTP server and checks which translation tables it
 * ends up with. The server offers a manifest that gives each language a hash and a download
 * address; sync fills the tables from cached files or, without them, from downloads, and a refresh
 * fetches an export whose hash differs from the cached one. Tables, selected language and refresh
 * state are reached through static methods, so the fixture stores the preference, builds the
 * service and then sets the language, in that order.
 */
#include "app/constants/generated_environment.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/localisation_service_new.h"
#include "app/services/log_service.h"
#include "app/utils/package_info.h"
#include "platform/value/value_json.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/app_test.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using testing_support::run;

namespace {

// The slashes inside the object name are escaped as %2F, and "share" must match the bucket that
// SetUp puts in the environment, or the request for the manifest finds no answer.
const QString kManifest = u"/v0/b/share/o/distribution%2Flocalisations%2Fmanifest.json?alt=media"_s;

// Builds the export format the service parses: an object whose "items" is a list of rows, each
// holding page key, text key and value in that order.
QByteArray exportOf(std::initializer_list<std::tuple<const char16_t*, const char16_t*, const char16_t*>> rows) {
    ValueList items;
    for (auto [p, k, v] : rows) items.emplace_back(ValueList{p, k, v});
    return platform::toJson(ValueMap{{u"items"_s, items}});
}

class LocalisationServiceTest : public testing_support::AppTest {
protected:
    // The environment must name the fake server before a service is built and asked to download.
    // The version set here, 2.0.0, is the one a test later expects to find recorded for the cache.
    void SetUp() override {
        AppTest::SetUp();
        GeneratedEnvironment::set({{u"storageUrl"_s, server_.base()}, {u"firebase"_s, ValueMap{{u"storageBucketShareDrive"_s, u"share"}}}});
        PackageInfo::setForTests({u"2.0.0"_s, u"5"_s});
    }
    void TearDown() override {
        // Downloads still under way end with the service.
        service_.reset();
        testing_support::drainEvents();
    }
    static AppSharedPreferences& prefs() { return AppSharedPreferences::instance(); }

    // Answers the export first and then replaces the manifest with one listing every language
    // published so far, so publishing "fr" after "en" keeps "en" available. Publishing a code
    // again overwrites its hash and payload.
    void publish(const QString& code, const QString& hash, const QByteArray& payload) {
        locales_.insert(code, ValueMap{{u"hash"_s, hash}, {u"url"_s, QString(server_.base() + u"/export_" + code + u".json")}});
        server_.answer(u"/export_" + code + u".json", {200, payload});
        server_.answer(kManifest, {200, platform::toJson(ValueMap{{u"locales"_s, locales_}})});
    }
    // The export is stored as a text inside the cache object, not as nested JSON, next to the hash
    // it was downloaded under. Without a hash the key is left out altogether.
    void writeCache(const QString& code, std::optional<QString> hash, const QByteArray& payload) {
        QFile f(dataPath(u"localisations_" + code + u".json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ValueMap m{{u"payload"_s, QString::fromUtf8(payload)}};
        if (hash) m.insert(u"hash"_s, *hash);
        f.write(platform::toJson(m));
    }
    // The preference is written before the service is built because the constructor reads the
    // stored language; with none stored it would pick and store one itself.
    void start(LangEnum language) {
        ASSERT_TRUE(run(prefs().setSelectedLanguage(language)));
        service_ = std::make_unique<LocalisationServiceNew>(prefs(), dataDirectory());
        LocalisationServiceNew::setSelectedLanguage(language);
    }
    // Waits for loopback network events (not a sleep: it returns as soon as the refresh ends).
    static void waitForRefresh() {
        // Waits for events in slices of at most 50 ms, so that the 10 second deadline is still
        // noticed when no event arrives.
        QDeadlineTimer deadline(10000);
        while (LocalisationServiceNew::isRefreshInFlight() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        ASSERT_FALSE(LocalisationServiceNew::isRefreshInFlight());
    }
    // Looks the text up as the App does: the selected language first, then English, and at last
    // the key itself in the form page::key.
    static QString text(const char16_t* page, const char16_t* key) {
        return LocKey(QString::fromUtf16(page), QString::fromUtf16(key)).text();
    }

    FakeHttpServer server_;
    ValueMap locales_;
    std::unique_ptr<LocalisationServiceNew> service_;
};

// With no cache, sync has to download both tables before it ends. French has no "only_en" row, so
// that text comes from the English table.
TEST_F(LocalisationServiceTest, FirstStartDownloadsBothLanguagesAndCachesThem) {
    publish(u"en"_s, u"h1"_s, exportOf({{u"global", u"status", u"Status"}, {u"global", u"only_en", u"English only"}}));
    publish(u"fr"_s, u"h2"_s, exportOf({{u"global", u"status", u"Statut"}}));
    start(LangEnum::FR);
    run(service_->sync());
    EXPECT_EQ(text(u"global", u"status"), u"Statut"_s);
    EXPECT_EQ(text(u"global", u"only_en"), u"English only"_s);
    EXPECT_EQ(service_->exportHashes().value(u"fr"_s), u"h2"_s);
    EXPECT_TRUE(service_->isRefreshTimerActive());
    // Lets work still queued after sync finish before the cache file and the recorded version are
    // read.
    testing_support::drainEvents();
    const auto cached = run(service_->fileCache().read(LangEnum::FR));
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->hash, u"h2"_s);
    EXPECT_EQ(prefs().getLocalisationCachedVersion(), u"2.0.0"_s);
}

// The cached English hash h1 equals the published one, while French has "old" against "new". The
// old French text must show as soon as sync returns, and only the French export is fetched by the
// refresh that follows.
TEST_F(LocalisationServiceTest, StartFromTheCacheAndRefreshOnlyWhatChanged) {
    const QByteArray en = exportOf({{u"global", u"status", u"Status"}});
    writeCache(u"en"_s, u"h1"_s, en);
    writeCache(u"fr"_s, u"old"_s, exportOf({{u"global", u"status", u"Ancien"}}));
    publish(u"en"_s, u"h1"_s, en);
    publish(u"fr"_s, u"new"_s, exportOf({{u"global", u"status", u"Nouveau"}}));
    start(LangEnum::FR);
    run(service_->sync());
    EXPECT_EQ(text(u"global", u"status"), u"Ancien"_s);  // at once, from the cache
    waitForRefresh();
    EXPECT_EQ(text(u"global", u"status"), u"Nouveau"_s);
    EXPECT_EQ(server_.hits(u"/export_en.json"_s), 0);  // unchanged hash: not downloaded
    EXPECT_EQ(server_.hits(u"/export_fr.json"_s), 1);
}

// The cached payload equals the published one, yet without a hash the service cannot know that, so
// it downloads the export once.
TEST_F(LocalisationServiceTest, ACacheWithoutHashIsDownloadedAtTheFirstRefresh) {
    const QByteArray en = exportOf({{u"global", u"status", u"Status"}});
    writeCache(u"en"_s, std::nullopt, en);
    publish(u"en"_s, u"h1"_s, en);
    start(LangEnum::EN);
    run(service_->sync());
    waitForRefresh();
    EXPECT_EQ(server_.hits(u"/export_en.json"_s), 1);
    EXPECT_EQ(LocalisationServiceNew::selectedLocalisations(), LocalisationServiceNew::defaultLocalisations());
}

TEST_F(LocalisationServiceTest, NoCacheAndNoNetworkLeaveTheTablesEmptyUntilARefreshCan) {
    start(LangEnum::FR);
    // Clears earlier messages so that the count below covers this sync alone: one error for French
    // and one for English.
    LogService::instance().reset();
    run(service_->sync());
    EXPECT_TRUE(LocalisationServiceNew::defaultLocalisations().isEmpty());
    int errors = 0;
    for (const auto& e : LogService::instance().buffer())
        if (e.level == LogLevel::error && e.message.startsWith(u"Localisation export unavailable for ")) ++errors;
    EXPECT_EQ(errors, 2);
    EXPECT_EQ(text(u"global", u"status"), u"global::status"_s);

    // The same service recovers once the server has something to offer; neither a new instance nor
    // another sync is needed.
    publish(u"en"_s, u"h1"_s, exportOf({{u"global", u"status", u"Status"}}));
    publish(u"fr"_s, u"h2"_s, exportOf({{u"global", u"status", u"Statut"}}));
    run(service_->refreshFromExport());
    EXPECT_EQ(text(u"global", u"status"), u"Statut"_s);
    LogService::instance().reset();
}

// The refresh started for French. When its answer arrives German is selected, so the French rows
// must not land in the selected table; it stays empty, and the lookup falls back to the English
// text.
TEST_F(LocalisationServiceTest, ARefreshThatEndsAfterALanguageChangeIsDropped) {
    publish(u"en"_s, u"h1"_s, exportOf({{u"global", u"status", u"Status"}}));
    publish(u"fr"_s, u"h2"_s, exportOf({{u"global", u"status", u"Statut"}}));
    start(LangEnum::FR);
    auto refresh = service_->refreshFromExport();  // runs until it waits for the network
    LocalisationServiceNew::setSelectedLanguage(LangEnum::DE);
    run(std::move(refresh));
    EXPECT_TRUE(LocalisationServiceNew::selectedLocalisations().isEmpty());
    EXPECT_EQ(text(u"global", u"status"), u"Status"_s);
}

TEST(LocalisationExport, RowsAreCheckedAndTheLaterOneWins) {
    // The row with two entries is skipped, the fourth entry of the last row is ignored, and the
    // second "p::a" replaces the first: one text remains, with value "2".
    auto table = LocalisationServiceNew::parseExportItems(
        LangEnum::FR, QString::fromUtf8(R"({"items": [["p","a","1"], ["p","b"], ["p","a","2","extra"]]})"));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->size(), 1);
    EXPECT_EQ(table->value(u"p::a"_s).value, u"2"_s);
    EXPECT_EQ(table->value(u"p::a"_s).locale, LangEnum::FR);
    // A value that is not text fails the whole export instead of being skipped like a short row. A
    // list at the top level and invalid JSON fail as well.
    EXPECT_FALSE(LocalisationServiceNew::parseExportItems(LangEnum::FR, QString::fromUtf8(R"({"items": [["p","a",3]]})")));
    EXPECT_FALSE(LocalisationServiceNew::parseExportItems(LangEnum::FR, u"[]"_s));
    EXPECT_FALSE(LocalisationServiceNew::parseExportItems(LangEnum::FR, u"not json"_s));
}

// The first construction finds no stored language and stores its choice. The second finds Japanese
// stored and must take it over, for the locale, the stream's current value and the code alike.
TEST_F(LocalisationServiceTest, LanguageChoiceFollowsTheDeviceOnlyOnTheFirstRun) {
    service_ = std::make_unique<LocalisationServiceNew>(prefs(), dataDirectory());
    EXPECT_TRUE(prefs().getSelectedLanguageCode());  // stored at once
    ASSERT_TRUE(run(prefs().setSelectedLanguage(LangEnum::JA)));
    service_ = std::make_unique<LocalisationServiceNew>(prefs(), dataDirectory());
    EXPECT_EQ(LocalisationServiceNew::selectedAppLocale(), LangEnum::JA);
    EXPECT_EQ(LocalisationServiceNew::selectedLangStreamController().currentValue(), LangEnum::JA);
    EXPECT_EQ(LocalisationServiceNew::localeCode(), u"ja"_s);
}

TEST_F(LocalisationServiceTest, SwitchingToEnglishCopiesTheTableAndOtherLanguagesFallBack) {
    LocalisationNew text{u"global"_s, u"status"_s, u"Status"_s, LangEnum::EN, std::nullopt};
    // The English table is filled in place through the returned reference, so no download is
    // involved.
    LocalisationServiceNew::defaultLocalisations().insert(text.mapKey(), text);
    LocalisationServiceNew::setSelectedLanguage(LangEnum::FR);
    EXPECT_TRUE(LocalisationServiceNew::selectedLocalisations().isEmpty());
    EXPECT_EQ(LocKey(u"global"_s, u"status"_s).text(), u"Status"_s);
    // For English the selected table becomes equal to the default one, where French had left it
    // empty.
    LocalisationServiceNew::setSelectedLanguage(LangEnum::EN);
    EXPECT_EQ(LocalisationServiceNew::selectedLocalisations(), LocalisationServiceNew::defaultLocalisations());
}

// Uses no fixture, since AppTest would prepare the state that has to be absent here. The failed
// write is reported only once its event has run, hence the drain before the log is read.
TEST(LocalisationServiceFirstStart, ALanguageChoiceThatCannotBeStoredIsLogged) {
    QTemporaryDir cache;
    // The preferences of this test's fresh state were never opened: the write fails.
    LocalisationServiceNew service(AppSharedPreferences::instance(), cache.path());
    testing_support::drainEvents();
    const auto& logged = LogService::instance().buffer();
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const auto& entry) {
        return entry.message.startsWith(u"Cannot remember the language"_s);
    }));
}

}  // namespace
