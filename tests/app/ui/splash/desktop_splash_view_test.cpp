/*
 * Follows the desktop splash from loading its texts to the page it leaves for. The fixture passes
 * callbacks that read its fields when they are called and count or record what the splash does.
 * showSplash() gets past the loading of the texts; for a signed-in user the splash then waits for
 * the automatic login, whose result a test supplies through answer. The last tests cover the
 * built-in line shown while texts load.
 */
#include "app/ui/splash/desktop_splash_view.h"
#include "app/widget/language_selector/lang_selector.h"
#include "platform/core/callback_awaiter.h"
#include "tests/support/screen_test.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::ScreenTest;

namespace {

class DesktopSplashTest : public ScreenTest {
protected:
    // The callbacks look the fields up at each call, so a test may still change one, such as
    // suspended, after the splash is on screen.
    DesktopSplashView::Dependencies dependencies() {
        return {
            .syncTexts = [this]() -> QCoro::Task<void> {
                ++syncs;
                co_return;
            },
            .selectedLanguage = [this] { return language; },
            .signedIn = [this] { return signedIn; },
            .autologin =
                [this](std::function<void(bool)> callback) {
                    ++autologins;
                    // Kept and not called, so the test decides when the login answers and how
                    // often.
                    answer = std::move(callback);
                    // Counts when the splash ends its subscription, whether after an answer or
                    // because the splash itself is destroyed.
                    return platform::Subscription([this] { ++autologinsEnded; });
                },
            .suspendedAccountId = [this] { return suspended; },
            .replaceTo = [this](const QString& route) { routes.append(route); },
            .signOut = [this]() -> QCoro::Task<void> {
                ++signOuts;
                co_return;
            },
        };
    }
    // Waiting for the sync alone is not enough, as the splash continues only after it;
    // drainEvents() lets those next steps run. When this returns, a route has been taken or the
    // automatic login has been asked.
    DesktopSplashView* showSplash() {
        auto* splash = show(new DesktopSplashView(dependencies()));
        EXPECT_TRUE(waitUntil([&] { return syncs == 1; }));
        testing_support::drainEvents();
        return splash;
    }

    LangEnum language = LangEnum::EN;
    bool signedIn = false;
    std::optional<QString> suspended;
    int syncs = 0;
    int autologins = 0;
    int autologinsEnded = 0;
    // Empty until the splash has asked for the automatic login.
    std::function<void(bool)> answer;
    QStringList routes;
    int signOuts = 0;
};

TEST_F(DesktopSplashTest, NobodySignedInGoesToTheSignInPageWithoutTheAutomaticLogin) {
    showSplash();
    EXPECT_EQ(routes, QStringList{u"/auth"_s});
    // Without a signed-in user the splash must not even ask for the automatic login.
    EXPECT_EQ(autologins, 0);
}

TEST_F(DesktopSplashTest, AUsableUserGoesToThePostLoginCheckExactlyOnce) {
    signedIn = true;
    DesktopSplashView* splash = showSplash();
    EXPECT_EQ(splash->statusText(), u"page_splash::toast_chk_loggedin_user"_s);
    // Calling an empty std::function throws, so the test stops here if the login was never asked
    // for.
    ASSERT_TRUE(answer);
    answer(true);
    answer(true);  // a token refresh before the subscription has ended
    testing_support::drainEvents();
    EXPECT_EQ(routes, QStringList{u"/desktop_post_login"_s});
    EXPECT_EQ(autologinsEnded, 1);
}

TEST_F(DesktopSplashTest, ASuspendedAccountIsSignedOutInsteadOfGoingOn) {
    signedIn = true;
    showSplash();
    // Set only after the splash has started waiting. The splash therefore has to look for a
    // suspension when the failed answer arrives, not just at its start.
    suspended = u"fam"_s;
    answer(false);
    testing_support::drainEvents();
    // Signing out is the whole exit here; the splash adds no route of its own.
    EXPECT_TRUE(routes.isEmpty());
    EXPECT_EQ(signOuts, 1);
}

TEST_F(DesktopSplashTest, AGoneSplashDoesNotNavigateWhenTheAnswerComes) {
    signedIn = true;
    auto* splash = showSplash();
    auto late = answer;
    delete splash;
    // Checked directly after the delete, with no events run in between, so the subscription has to
    // end together with the splash.
    EXPECT_EQ(autologinsEnded, 1);
    EXPECT_TRUE(routes.isEmpty());
}

TEST_F(DesktopSplashTest, WhileTheTextsLoadTheBuiltInLineOfTheLanguageShows) {
    language = LangEnum::JA;
    // showSplash() cannot be used here: it waits for syncs to become 1, and the replaced syncTexts
    // never counts.
    DesktopSplashView::Dependencies waiting = dependencies();
    // The texts never come: there is no time limit, the splash keeps waiting.
    waiting.syncTexts = []() -> QCoro::Task<void> {
        // The function drops the callback it is given, so nothing can ever resume the coroutine
        // waiting on it.
        auto never = platform::awaitCallback<bool>([](std::function<void(bool)>) {});
        co_await std::move(never);
    };
    auto* splash = show(new DesktopSplashView(std::move(waiting)));
    ASSERT_TRUE(waitUntil([&] { return !splash->statusText().isEmpty(); }));
    EXPECT_EQ(splash->statusText(), u"ローカライズを読み込み中"_s);
    // Moves the test clock only, so the five minutes take no real time. A hidden time limit would
    // show as another text or a route.
    advanceClock(std::chrono::minutes(5));
    EXPECT_EQ(splash->statusText(), u"ローカライズを読み込み中"_s);
    EXPECT_TRUE(routes.isEmpty());
}

struct SplashLoadingCase {
    LangEnum language;
    const char16_t* text;
};

// Needs no window, since loadingText() is called on the class with just the language.
class SplashLoadingText : public testing::TestWithParam<SplashLoadingCase> {};

TEST_P(SplashLoadingText, IsBuiltInForEveryLanguage) {
    EXPECT_EQ(LangSelector::loadingText(GetParam().language), QString::fromUtf16(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(DesktopSplashView, SplashLoadingText,
                         testing::Values(SplashLoadingCase{LangEnum::EN, u"Loading localization"},
                                         SplashLoadingCase{LangEnum::JA, u"ローカライズを読み込み中"},
                                         SplashLoadingCase{LangEnum::UK, u"Завантаження локалізації"}));

}  // namespace
