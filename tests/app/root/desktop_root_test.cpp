#include "app/root/desktop_root.h"
#include "app/main/globals_provider.h"
#include "app/services/app_shared_preferences.h"
#include "app/widget/testable/automation_registry.h"
#include "app/widget/testable/testable_wrapper.h"
#include "app/widget/theme/kit_style.h"
#include "platform/backend/embedded_backend.h"
#include "platform/channel/channel_hub.h"
#include "platform/embedding/app_embedding.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

extern "C" bool kestrova_app_start(const platform::AppEmbedding* embedding);

namespace {

using testing_support::ScreenTest;

class DesktopRootTest : public ScreenTest {};

TEST_F(DesktopRootTest, ElementIdsJoinTheAutomationRegistryWhenItIsSwitchedOn) {
    ASSERT_TRUE(testing_support::run(container().appSharedPreferences().setAutomation(true)));
    show(new DesktopRoot(container()));
    EXPECT_EQ(TestableWrapper::settings().build, TestableWrapper::Build::development);
    EXPECT_TRUE(TestableWrapper::settings().automationEnabled);
    QLabel label(u"x"_s);
    TestableWrapper::wrapTestable(&label, u"tid_probe"_s);
    EXPECT_EQ(AutomationRegistry::find(u"tid_probe"_s), &label);
}

TEST(DesktopRootStart, InstallsTheKitStyleAndTheThemePalette) {
    QTemporaryDir data;
    platform::EmbeddedBackend backend(data.path());
    ASSERT_TRUE(backend.open());
    platform::ChannelHub hub;
    QWidget window;
    platform::AppEmbedding embedding{&window, &hub, backend.clients(), data.path(), u"desktop"_s, {}};
    ASSERT_TRUE(kestrova_app_start(&embedding));
    EXPECT_TRUE(qobject_cast<KitStyle*>(QApplication::style()));
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), QColor(0x00, 0x8C, 0xEA));
}

}  // namespace
