/*
 * Starts the program through its C entry point, once per edition, and looks at which root widget
 * turns up in the host window. The embedding carries all the entry gets: window, channel hub,
 * back-end clients, data folder and edition name.
 */
#include "app/root/desktop_root.h"
#include "app/root/web_app.h"
#include "app/widget/prod/quit_shortcuts.h"
#include "platform/backend/embedded_backend.h"
#include "platform/channel/channel_hub.h"
#include "platform/embedding/app_embedding.h"
#include "tests/support/test_support.h"

#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// C linkage means the linker matches the name alone, so this declaration has to be kept in step
// with the definition by hand.
extern "C" bool kestrova_app_start(const platform::AppEmbedding* embedding);

namespace {

struct RootEditionCase {
    const char* name;
    const char16_t* edition;
    bool web;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of the struct.
void PrintTo(const RootEditionCase& c, std::ostream* os) { *os << c.name; }

class RootByEdition : public ::testing::TestWithParam<RootEditionCase> {};

// The library's entry builds the root of the edition it is started as: the web edition
// its own root, with no quit shortcut, quit PIN or screen lock.
TEST_P(RootByEdition, TheEntryBuildsTheEditionsRoot) {
    const RootEditionCase& c = GetParam();
    // Locals are destroyed in reverse order: the window goes first, then the hub, the back end and
    // last this folder.
    QTemporaryDir data;
    platform::EmbeddedBackend backend(data.path());
    ASSERT_TRUE(backend.open());
    platform::ChannelHub hub;
    QWidget window;
    platform::AppEmbedding embedding{&window, &hub, backend.clients(), data.path(), QString::fromUtf16(c.edition), {}};
    ASSERT_TRUE(kestrova_app_start(&embedding));
    // Waits for either root, so a wrong one fails the checks below instead of timing out here.
    ASSERT_TRUE(testing_support::processEventsUntil(
        [&] { return window.findChild<WebApp*>() || window.findChild<DesktopRoot*>(); }));
    EXPECT_EQ(window.findChild<WebApp*>() != nullptr, c.web);
    EXPECT_EQ(window.findChild<DesktopRoot*>() != nullptr, !c.web);
    EXPECT_EQ(window.findChild<QuitShortcuts*>() != nullptr, !c.web);
}

INSTANTIATE_TEST_SUITE_P(Editions, RootByEdition,
                         ::testing::Values(RootEditionCase{"Desktop", u"desktop", false},
                                           RootEditionCase{"Web", u"web", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
