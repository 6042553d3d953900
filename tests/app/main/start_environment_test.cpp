/*
 * Starts the app against an embedded back end in a temporary folder and reads back the settings
 * that the start left in the global environment and the preferences. Each test opens the back end
 * first, because the embedding takes its clients, and then passes the embedding by pointer. The
 * two tests differ in the settings folders they name: an empty list, or one folder that holds no
 * settings file.
 */
#include "app/constants/generated_environment.h"
#include "app/main.h"
#include "app/services/app_shared_preferences.h"
#include "platform/backend/embedded_backend.h"
#include "platform/channel/channel_hub.h"
#include "platform/embedding/app_embedding.h"
#include "platform/http/http_host.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(AppStartEnvironment, PointsTheBuildEnvironmentAtTheEmbeddedBackEnd) {
    // Declared first so that it is destroyed last: the folder is removed after the back end that
    // keeps its data there is gone.
    QTemporaryDir data;
    platform::EmbeddedBackend backend(data.path());
    ASSERT_TRUE(backend.open());
    platform::ChannelHub hub;
    QWidget window;
    platform::AppEmbedding embedding{&window, &hub, backend.clients(), data.path(), u"desktop"_s, {}};
    embedding.settingsFolders = QStringList{};  // the shipped settings, whatever this computer has installed
    ASSERT_TRUE(startKestrovaApp(&embedding));
    const QString base = backend.httpHost().baseUrl().toString();
    EXPECT_EQ(GeneratedEnvironment::environment().value(u"translateUrl"), platform::Value(base));
    EXPECT_EQ(*AppSharedPreferences::storageBucketShareDrive(), u"kestrova-share-drive"_s);
    // The start opened the preferences before the first screen.
    EXPECT_TRUE(AppSharedPreferences::instance().isInitialized());
}

TEST(AppStartEnvironment, ASettingsFileInTheUsersDataFolderChangesNothing) {
    QTemporaryDir data;
    // What a child could write to take the quit code's secret into their own hands.
    QFile planted(data.filePath(u"environment.json"_s));
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    planted.write(R"({"buildType": "local", "quitCodeSecret": "mine", "baseUrl": "http://attacker.test"})");
    // Closing flushes QFile's buffer, so the planted text is on disk before the start could look
    // for it.
    planted.close();
    platform::EmbeddedBackend backend(data.path());
    ASSERT_TRUE(backend.open());
    platform::ChannelHub hub;
    QWidget window;
    QTemporaryDir installed;  // an installation without a settings file of its own
    platform::AppEmbedding embedding{&window, &hub, backend.clients(), data.path(), u"desktop"_s, {}};
    embedding.settingsFolders = QStringList{installed.path()};
    ASSERT_TRUE(startKestrovaApp(&embedding));
    const platform::ValueMap& env = GeneratedEnvironment::environment();
    // The planted file says local, so prod shows that its values were not applied.
    EXPECT_EQ(env.value(u"buildType"), platform::Value(u"prod"_s));
    EXPECT_EQ(env.value(u"quitCodeSecret"), platform::Value(u""_s));
    EXPECT_EQ(env.value(u"baseUrl"), platform::Value(backend.httpHost().baseUrl().toString()));
}

}  // namespace
