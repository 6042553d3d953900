#include "app/main.h"
#include "app/main/globals_provider.h"
#include "app/services/app_shared_preferences.h"
#include "app/utils/process_state.h"
#include "app/utils/secure_platform.h"
#include "platform/backend/embedded_backend.h"
#include "platform/channel/channel_hub.h"
#include "platform/embedding/channel_names.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QPixmapCache>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

using namespace platform;
using namespace Qt::StringLiterals;

namespace {

bool appFullyStarted(QWidget& window) {
    auto* root = window.findChild<QWidget*>(u"tid_app_root"_s);
    return root && root->property("kestrovaStarted").toBool();
}

// What the App told its host about its start.
struct StartProblems {
    std::optional<QString> fatal;
    QStringList notices;

    void listen(AppEmbedding& embedding) {
        embedding.startProblem = [this](const QString& message, bool isFatal) {
            if (isFatal)
                fatal = message;
            else
                notices.append(message);
        };
    }
};

bool writeStartFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readStartFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(AppStart, ShowsItsRootAndLeavesTheQuitToTheDesktopRoot) {
    QTemporaryDir data;
    platform::EmbeddedBackend backend(data.path());
    ASSERT_TRUE(backend.open());
    ChannelHub hub;
    ProcessState& before = ProcessState::current();
    QWidget window;
    AppEmbedding embedding{&window, &hub, backend.clients(), data.path(), u"desktop"_s, {}};
    StartProblems problems;
    problems.listen(embedding);
    ASSERT_TRUE(startKestrovaApp(&embedding));
    auto* root = window.findChild<QWidget*>(u"tid_app_root"_s);
    ASSERT_NE(root, nullptr);
    // The service container wraps the root, and the App's process state lives as long
    // as the container: what the start set goes with the window.
    GlobalsProvider& container = GlobalsProvider::of(root);
    EXPECT_EQ(container.parentWidget(), &window);
    EXPECT_NE(&ProcessState::current(), &before);
    // The steps after the start-up guard follow once it is done.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return appFullyStarted(window); }));
    EXPECT_FALSE(problems.fatal);
    EXPECT_TRUE(problems.notices.isEmpty());
    EXPECT_EQ(QPixmapCache::cacheLimit(), 50 * 1024);
    // What the desktop root's store looks up exists once the root has started.
    const std::vector<std::size_t>& made = container.madeRows();
    for (std::size_t row : {6, 9, 10, 12, 18, 22, 23, 50, 54, 55, 67})
        EXPECT_NE(std::find(made.begin(), made.end(), row), made.end()) << GlobalsProvider::rowName(row).toStdString();

    MethodChannel host(hub, channels::methodChannel(), ChannelSide::Host);
    EventChannel hostEvents(hub, channels::eventStream(), ChannelSide::Host);
    QStringList calls;
    host.setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
        calls.append(call.method);
        result.success();
    });
    // Without the desktop root nobody may let a child's App go: the close is not a quit.
    hostEvents.send(u"closeWindowClick"_s);
    testing_support::drainEvents();
    EXPECT_FALSE(calls.contains(u"quit"_s));
}

QStringList* capturedStartLines = nullptr;

TEST(AppStart, TheFirstPageShownIsLoggedWithTheTimeSinceTheProcessStarted) {
    QTemporaryDir data;
    platform::EmbeddedBackend backend(data.path());
    ASSERT_TRUE(backend.open());
    ChannelHub hub;
    QWidget window;
    AppEmbedding embedding{&window, &hub, backend.clients(), data.path(), u"desktop"_s, {}};
    ASSERT_TRUE(startKestrovaApp(&embedding));
    QStringList lines;
    capturedStartLines = &lines;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { capturedStartLines->append(message); });
    window.resize(400, 300);
    window.show();
    const auto shown = [&] {
        for (const QString& line : lines)
            if (line.contains(u"first page shown after "_s)) return true;
        return false;
    };
    const bool logged = testing_support::processEventsUntil(shown);
    qInstallMessageHandler(previous);
    capturedStartLines = nullptr;
    ASSERT_TRUE(logged) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(appFullyStarted(window));
}

TEST(AppStart, TheAppsStateEndsWithItsWindow) {
    QTemporaryDir data;
    platform::EmbeddedBackend backend(data.path());
    ASSERT_TRUE(backend.open());
    ChannelHub hub;
    ProcessState& before = ProcessState::current();
    {
        QWidget window;
        AppEmbedding embedding{&window, &hub, backend.clients(), data.path(), u"web"_s, {}};
        ASSERT_TRUE(startKestrovaApp(&embedding));
        EXPECT_TRUE(SecurePlatform::isWeb());
        ASSERT_TRUE(testing_support::processEventsUntil([&] { return appFullyStarted(window); }));
    }
    EXPECT_EQ(&ProcessState::current(), &before);
    EXPECT_FALSE(SecurePlatform::isWeb());
}

TEST(AppStart, RefusesAnIncompleteEmbedding) {
    AppEmbedding embedding;
    EXPECT_FALSE(startKestrovaApp(&embedding));
    EXPECT_FALSE(startKestrovaApp(nullptr));
}

TEST(AppStart, AServiceThatCannotBeMadeIsNamedToTheHost) {
    QTemporaryDir data;
    platform::EmbeddedBackend backend(data.path());
    ASSERT_TRUE(backend.open());
    ChannelHub hub;
    QWidget window;
    BackendClients clients = backend.clients();
    clients.documents = nullptr;  // a back end whose document store is gone
    AppEmbedding embedding{&window, &hub, clients, data.path(), u"desktop"_s, {}};
    StartProblems problems;
    problems.listen(embedding);
    ASSERT_TRUE(startKestrovaApp(&embedding));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return problems.fatal.has_value(); }));
    EXPECT_TRUE(problems.fatal->contains(u"FirestoreProvider (row 5)"_s)) << problems.fatal->toStdString();
    EXPECT_TRUE(problems.fatal->contains(u"no document store"_s)) << problems.fatal->toStdString();
    EXPECT_FALSE(appFullyStarted(window));
}

TEST(AppStart, ADamagedEnvironmentFileIsNamedAndLeftAsItWas) {
    QTemporaryDir data;
    platform::EmbeddedBackend backend(data.path());
    ASSERT_TRUE(backend.open());
    QTemporaryDir installed;
    const QString settings = QDir(installed.path()).filePath(u"environment.json"_s);
    const QByteArray damaged = "{\"buildType\": \"prod\", \"baseUrl\": ";
    ASSERT_TRUE(writeStartFile(settings, damaged));
    ChannelHub hub;
    QWidget window;
    AppEmbedding embedding{&window, &hub, backend.clients(), data.path(), u"desktop"_s, {}};
    embedding.settingsFolders = QStringList{installed.path()};
    StartProblems problems;
    problems.listen(embedding);
    EXPECT_FALSE(startKestrovaApp(&embedding));
    ASSERT_TRUE(problems.fatal);
    EXPECT_TRUE(problems.fatal->contains(settings)) << problems.fatal->toStdString();
    EXPECT_TRUE(problems.fatal->contains(u"damaged"_s)) << problems.fatal->toStdString();
    EXPECT_EQ(readStartFile(settings), damaged);
}

TEST(AppStart, DamagedPreferencesAreKeptAsideAndNamedAndTheStartGoesOn) {
    QTemporaryDir data;
    const QString file = QDir(data.path()).filePath(u"preferences.json"_s);
    const QByteArray damaged = "{\"account_id\": \"acc-1\", \"device_";
    ASSERT_TRUE(writeStartFile(file, damaged));
    platform::EmbeddedBackend backend(data.path());
    ASSERT_TRUE(backend.open());
    ChannelHub hub;
    QWidget window;
    AppEmbedding embedding{&window, &hub, backend.clients(), data.path(), u"desktop"_s, {}};
    StartProblems problems;
    problems.listen(embedding);
    ASSERT_TRUE(startKestrovaApp(&embedding));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return appFullyStarted(window); }));
    EXPECT_FALSE(problems.fatal);
    ASSERT_EQ(problems.notices.size(), 1);
    const QString notice = problems.notices.first();
    EXPECT_TRUE(notice.contains(file)) << notice.toStdString();
    const QStringList kept = QDir(data.path()).entryList({u"preferences.damaged-*.json"_s}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(notice.contains(kept.first())) << notice.toStdString();
    EXPECT_EQ(readStartFile(QDir(data.path()).filePath(kept.first())), damaged);
}

TEST(AppStart, PreferencesThatCannotBeReadAreNamedAndLeftAlone) {
    QTemporaryDir data;
    // Where the preferences file should be stands a folder of something else's.
    const QString file = QDir(data.path()).filePath(u"preferences.json"_s);
    ASSERT_TRUE(QDir().mkpath(file));
    ASSERT_TRUE(writeStartFile(QDir(file).filePath(u"keep.txt"_s), "kept"));
    platform::EmbeddedBackend backend(data.path());
    ASSERT_TRUE(backend.open());
    ChannelHub hub;
    QWidget window;
    AppEmbedding embedding{&window, &hub, backend.clients(), data.path(), u"desktop"_s, {}};
    StartProblems problems;
    problems.listen(embedding);
    ASSERT_TRUE(startKestrovaApp(&embedding));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return appFullyStarted(window); }));
    EXPECT_FALSE(problems.fatal);
    ASSERT_EQ(problems.notices.size(), 1);
    EXPECT_TRUE(problems.notices.first().contains(file)) << problems.notices.first().toStdString();
    EXPECT_EQ(readStartFile(QDir(file).filePath(u"keep.txt"_s)), "kept");
}

TEST(AppStart, AnUnknownCachedTimeZoneIsClearedBeforeAnyServiceReadsATime) {
    QTemporaryDir data;
    platform::EmbeddedBackend backend(data.path());
    ASSERT_TRUE(backend.open());
    {
        // What an earlier run left behind.
        AppSharedPreferences& earlier = AppSharedPreferences::instance();
        earlier.configure(backend.clients().preferences);
        ASSERT_TRUE(earlier.open());
        earlier.setCorrectionTimeZone(u"Mars/Olympus_Mons"_s);
        ASSERT_EQ(earlier.getCorrectionTimeZone(), u"Mars/Olympus_Mons"_s);
    }
    ChannelHub hub;
    QWidget window;
    AppEmbedding embedding{&window, &hub, backend.clients(), data.path(), u"desktop"_s, {}};
    ASSERT_TRUE(startKestrovaApp(&embedding));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return appFullyStarted(window); }));
    EXPECT_EQ(AppSharedPreferences::instance().getCorrectionTimeZone(), std::nullopt);
}

}  // namespace
