#include "app/main.h"
#include "app/main/globals_provider.h"
#include "app/services/app_shared_preferences.h"
#include "app/utils/process_state.h"
#include "app/utils/secure_platform.h"
#include "platform/backend/embedded_backend.h"
#include "platform/channel/channel_hub.h"
#include "platform/embedding/channel_names.h"
#include "server/server.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QLayout>
#include <QPixmapCache>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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

// A data folder, its back end, the host's hub and the host's window for one start.
class AppStart : public ::testing::Test {
protected:
    // Opens the back end over the data folder: after the files a test leaves there first.
    [[nodiscard]] bool openBackend() {
        backend.emplace(data.path());
        return bool(backend->open());
    }
    // The desktop embedding in the window, reporting its problems to `problems`.
    AppEmbedding desktopEmbedding(BackendClients clients) {
        AppEmbedding embedding{&window, &hub, std::move(clients), data.path(), u"desktop"_s, {}};
        problems.listen(embedding);
        return embedding;
    }
    AppEmbedding desktopEmbedding() { return desktopEmbedding(backend->clients()); }

    QTemporaryDir data;
    std::optional<platform::EmbeddedBackend> backend;
    ChannelHub hub;
    StartProblems problems;
    QWidget window;
};

TEST_F(AppStart, ShowsItsRootAndLeavesTheQuitToTheDesktopRoot) {
    ASSERT_TRUE(openBackend());
    ProcessState& before = ProcessState::current();
    AppEmbedding embedding = desktopEmbedding();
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

// Runs `act` with the log captured into `lines`, then waits for the start's line that
// the first page was shown.
bool firstPageLoggedAfter(const std::function<void()>& act, QStringList& lines) {
    capturedStartLines = &lines;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { capturedStartLines->append(message); });
    act();
    const bool logged = testing_support::processEventsUntil([&] {
        return std::any_of(lines.begin(), lines.end(),
                           [](const QString& line) { return line.contains(u"first page shown after "_s); });
    });
    qInstallMessageHandler(previous);
    capturedStartLines = nullptr;
    return logged;
}

TEST_F(AppStart, TheFirstPageShownIsLoggedWithTheTimeSinceTheProcessStarted) {
    ASSERT_TRUE(openBackend());
    AppEmbedding embedding = desktopEmbedding();
    ASSERT_TRUE(startKestrovaApp(&embedding));
    QStringList lines;
    const bool logged = firstPageLoggedAfter(
        [&] {
            window.resize(400, 300);
            window.show();
        },
        lines);
    ASSERT_TRUE(logged) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(appFullyStarted(window));
}

// The host shows its window before the App starts, so the root may be painted while the
// start-up guard runs; the page then covers it (an opaque page, as the desktop root's
// are) and the root itself is never painted again. The page's paint is the one logged.
TEST_F(AppStart, TheFirstPageIsLoggedWhenItCoversARootPaintedBeforeIt) {
    ASSERT_TRUE(openBackend());
    window.resize(400, 300);
    window.show();
    AppEmbedding embedding = desktopEmbedding();
    ASSERT_TRUE(startKestrovaApp(&embedding, [](QWidget& root, GlobalsProvider&) {
        auto* page = new QWidget(&root);
        page->setAutoFillBackground(true);
        root.layout()->addWidget(page);
    }));
    auto* root = window.findChild<QWidget*>(u"tid_app_root"_s);
    ASSERT_NE(root, nullptr);
    ASSERT_FALSE(appFullyStarted(window));
    root->repaint();
    QStringList lines;
    const bool logged = firstPageLoggedAfter([] {}, lines);
    EXPECT_TRUE(appFullyStarted(window));
    EXPECT_TRUE(logged) << lines.join(u'\n').toStdString();
}

TEST_F(AppStart, TheAppsStateEndsWithItsWindow) {
    ASSERT_TRUE(openBackend());
    ProcessState& before = ProcessState::current();
    {
        QWidget webWindow;
        AppEmbedding embedding{&webWindow, &hub, backend->clients(), data.path(), u"web"_s, {}};
        ASSERT_TRUE(startKestrovaApp(&embedding));
        EXPECT_TRUE(SecurePlatform::isWeb());
        ASSERT_TRUE(testing_support::processEventsUntil([&] { return appFullyStarted(webWindow); }));
    }
    EXPECT_EQ(&ProcessState::current(), &before);
    EXPECT_FALSE(SecurePlatform::isWeb());
}

TEST_F(AppStart, RefusesAnIncompleteEmbedding) {
    AppEmbedding embedding;
    EXPECT_FALSE(startKestrovaApp(&embedding));
    EXPECT_FALSE(startKestrovaApp(nullptr));
}

TEST_F(AppStart, AServiceThatCannotBeMadeIsNamedToTheHost) {
    ASSERT_TRUE(openBackend());
    BackendClients clients = backend->clients();
    clients.documents = nullptr;  // a back end whose document store is gone
    AppEmbedding embedding = desktopEmbedding(clients);
    ASSERT_TRUE(startKestrovaApp(&embedding));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return problems.fatal.has_value(); }));
    EXPECT_TRUE(problems.fatal->contains(u"FirestoreProvider (row 5)"_s)) << problems.fatal->toStdString();
    EXPECT_TRUE(problems.fatal->contains(u"no document store"_s)) << problems.fatal->toStdString();
    EXPECT_FALSE(appFullyStarted(window));
}

TEST_F(AppStart, ADamagedEnvironmentFileIsNamedAndLeftAsItWas) {
    ASSERT_TRUE(openBackend());
    QTemporaryDir installed;
    const QString settings = QDir(installed.path()).filePath(u"environment.json"_s);
    const QByteArray damaged = "{\"buildType\": \"prod\", \"baseUrl\": ";
    ASSERT_TRUE(writeStartFile(settings, damaged));
    AppEmbedding embedding = desktopEmbedding();
    embedding.settingsFolders = QStringList{installed.path()};
    EXPECT_FALSE(startKestrovaApp(&embedding));
    ASSERT_TRUE(problems.fatal);
    EXPECT_TRUE(problems.fatal->contains(settings)) << problems.fatal->toStdString();
    EXPECT_TRUE(problems.fatal->contains(u"damaged"_s)) << problems.fatal->toStdString();
    EXPECT_EQ(readStartFile(settings), damaged);
}

TEST_F(AppStart, DamagedPreferencesAreKeptAsideAndNamedAndTheStartGoesOn) {
    const QString file = QDir(data.path()).filePath(u"preferences.json"_s);
    const QByteArray damaged = "{\"account_id\": \"acc-1\", \"device_";
    ASSERT_TRUE(writeStartFile(file, damaged));
    ASSERT_TRUE(openBackend());
    AppEmbedding embedding = desktopEmbedding();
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

TEST_F(AppStart, PreferencesThatCannotBeReadAreNamedAndLeftAlone) {
    // Where the preferences file should be stands a folder of something else's.
    const QString file = QDir(data.path()).filePath(u"preferences.json"_s);
    ASSERT_TRUE(QDir().mkpath(file));
    ASSERT_TRUE(writeStartFile(QDir(file).filePath(u"keep.txt"_s), "kept"));
    ASSERT_TRUE(openBackend());
    AppEmbedding embedding = desktopEmbedding();
    ASSERT_TRUE(startKestrovaApp(&embedding));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return appFullyStarted(window); }));
    EXPECT_FALSE(problems.fatal);
    ASSERT_EQ(problems.notices.size(), 1);
    EXPECT_TRUE(problems.notices.first().contains(file)) << problems.notices.first().toStdString();
    EXPECT_EQ(readStartFile(QDir(file).filePath(u"keep.txt"_s)), "kept");
}

TEST_F(AppStart, AnUnknownCachedTimeZoneIsClearedBeforeAnyServiceReadsATime) {
    ASSERT_TRUE(openBackend());
    {
        // What an earlier run left behind.
        AppSharedPreferences& earlier = AppSharedPreferences::instance();
        earlier.configure(backend->clients().preferences);
        ASSERT_TRUE(earlier.open());
        earlier.setCorrectionTimeZone(u"Mars/Olympus_Mons"_s);
        ASSERT_EQ(earlier.getCorrectionTimeZone(), u"Mars/Olympus_Mons"_s);
    }
    AppEmbedding embedding = desktopEmbedding();
    ASSERT_TRUE(startKestrovaApp(&embedding));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return appFullyStarted(window); }));
    EXPECT_EQ(AppSharedPreferences::instance().getCorrectionTimeZone(), std::nullopt);
}

QStringList* capturedGuardLines = nullptr;

// Two starts in a row that did not last (killed within their first 30 s) leave the
// count at 2: the next start clears the document cache before anything reads it. The
// back end's own work listens on the same store from before the App starts, as in the
// program.
TEST_F(AppStart, AStartAfterTwoThatDidNotLastClearsTheCacheWhileTheBackEndListens) {
    ASSERT_TRUE(openBackend());
    server::Server server(*backend);
    {
        AppSharedPreferences& earlier = AppSharedPreferences::instance();
        earlier.configure(backend->clients().preferences);
        ASSERT_TRUE(earlier.open());
        ASSERT_TRUE(testing_support::run(earlier.setStartupFailedCount(2)));
    }
    AppEmbedding embedding = desktopEmbedding();
    ASSERT_TRUE(startKestrovaApp(&embedding));
    // After the start's own console handler is in place; the guard's clear is still to
    // come, on the store's worker.
    QStringList lines;
    capturedGuardLines = &lines;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
            if (capturedGuardLines) capturedGuardLines->append(m);
        });
    const bool finished = testing_support::processEventsUntil([&] { return appFullyStarted(window); });
    qInstallMessageHandler(previous);
    capturedGuardLines = nullptr;
    ASSERT_TRUE(finished);
    EXPECT_EQ(AppSharedPreferences::instance().getStartupFailedCount(), 1);
    EXPECT_FALSE(lines.isEmpty()) << "the start's lines were heard";
    for (const QString& line : lines) EXPECT_FALSE(line.contains(u"clearPersistence failed"_s)) << line.toStdString();
    EXPECT_FALSE(problems.fatal);
}

}  // namespace
