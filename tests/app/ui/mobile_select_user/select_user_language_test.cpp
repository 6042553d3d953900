#include "app/root/screen_routes.h"
#include "app/services/localisation_service_new.h"
#include "app/ui/mobile_select_user/desktop_select_user_view.h"
#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"
#include "tests/support/app_test.h"
#include "tests/support/test_support.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The screen with a language selector that behaves as the kit's does: each new one
// applies the selected language once, a frame after it is made, and calls back.
class SelectUserLanguageTest : public testing_support::AppTest {
protected:
    ~SelectUserLanguageTest() override { view.reset(); }

    void open() {
        DesktopSelectUserView::Dependencies d = ScreenRoutes::desktopSelectUser(container());
        d.account = liveSourceOf(account);
        d.selectedDevice = liveSourceOf(device);
        d.avatars = liveSourceOf(avatars);
        d.users = liveSourceOf(users);
        d.sortAvatars = [](const std::vector<Avatar>& list) { return list; };
        d.makeHelpButton = {};
        d.makeLangSelector = [this](std::function<void()> applied, QWidget* parent) -> QWidget* {
            ++selectorsMade;
            lastApplied = applied;
            auto* selector = new QWidget(parent);
            QTimer::singleShot(0, selector, applied);
            return selector;
        };
        view = std::make_unique<DesktopSelectUserView>(d);
        view->resize(1366, 768);
        view->show();
        Device here;
        here.id = u"d1"_s;
        device.add(here);
        account.add(Account());
        AvatarFields mia;
        mia.id = u"mia"_s;
        mia.name = u"Mia"_s;
        mia.userId = u"u_mia"_s;
        avatars.add(std::vector<Avatar>{Avatar(mia)});
        testing_support::drainEvents();
    }
    QWidget* page() const { return view->findChild<QWidget*>(u"tid_select_user_page"_s); }

    std::unique_ptr<DesktopSelectUserView> view;
    ValueStreamController<Account> account;
    ValueStreamController<Device> device;
    ValueStreamController<std::vector<Avatar>> avatars;
    ValueStreamController<std::vector<User>> users{std::vector<User>{}};
    int selectorsMade = 0;
    std::function<void()> lastApplied;
};

// Each rebuild used to make a new selector, whose first language asked for the next
// rebuild: the page was made again on every turn of the event loop and never shown.
TEST_F(SelectUserLanguageTest, ThePageSettlesAndShowsWithALanguageSelectorAndAfterALanguageChange) {
    open();
    ASSERT_TRUE(page());
    EXPECT_TRUE(page()->isVisible());
    EXPECT_TRUE(view->findChild<QWidget*>(u"tid_user_mia"_s)->isVisible());
    const QWidget* settled = page();
    testing_support::drainEvents();
    EXPECT_EQ(page(), settled) << "the page is still being made again";

    // The parent picks another language: the page shows in it and settles again.
    LocalisationServiceNew::setSelectedLanguage(LangEnum::DE);
    lastApplied();
    testing_support::drainEvents();
    ASSERT_TRUE(page());
    EXPECT_TRUE(page()->isVisible());
    const QWidget* again = page();
    testing_support::drainEvents();
    EXPECT_EQ(page(), again) << "the page is still being made again";
    EXPECT_LE(selectorsMade, 2);
}

}  // namespace
