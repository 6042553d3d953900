/*
 * Shows the splash and the waiting screen as they look while something is still pending. The
 * splash is held by a text sync that does not complete; the waiting screen gets a fixed
 * description of what it waits for and a number of spinner taps that decides whether its
 * diagnostics show.
 */
#include "app/ui/splash/desktop_splash_view.h"
#include "app/widget/prod/waiting_screen.h"
#include "platform/core/callback_awaiter.h"
#include "tests/gallery/gallery_registry.h"

using namespace Qt::StringLiterals;

namespace {

constexpr QSize kStartWaitingSize(360, 320);

QWidget* startWaiting(DesktopBackgroundType background, int taps) {
    auto* screen = new WaitingScreen(
        {.waitingClass = u"_AuthView"_s, .awaited = {u"Account"_s, std::nullopt}, .background = background});
    // Taps are replayed one by one on the new screen; the samples use 0 for the plain look and 6
    // for the one with diagnostics.
    for (int i = 0; i < taps; ++i) screen->tapSpinner();
    screen->setFixedSize(kStartWaitingSize);
    return screen;
}

QWidget* startSplash() {
    // The texts never arrive: the splash stays on its loading line.
    auto* splash = new DesktopSplashView({.syncTexts = []() -> QCoro::Task<void> {
                                              // The lambda drops the callback it receives without
                                              // calling it, so the co_await below gets no result
                                              // to resume with.
                                              auto never =
                                                  platform::awaitCallback<bool>([](std::function<void(bool)>) {});
                                              co_await std::move(never);
                                          },
                                          .selectedLanguage = [] { return LangEnum::EN; }});
    splash->start();
    splash->setFixedSize(kStartWaitingSize);
    return splash;
}

QWidget* buildStartWaitingGalleryPage() {
    return gallery::page(
        {gallery::section(u"Splash"_s, {{u"DesktopSplashView"_s, startSplash()}}),
         gallery::section(u"Waiting screen"_s,
                          {{u"GRADIENT"_s, startWaiting(DesktopBackgroundType::GRADIENT, 0)},
                           {u"SOLID_WHITE"_s, startWaiting(DesktopBackgroundType::SOLID_WHITE, 0)},
                           {u"six taps: diagnostics"_s, startWaiting(DesktopBackgroundType::GRADIENT, 6)},
                           {u"SOLID_WHITE, diagnostics"_s, startWaiting(DesktopBackgroundType::SOLID_WHITE, 6)}})});
}

}  // namespace

KESTROVA_GALLERY_PAGE(start_waiting, buildStartWaitingGalleryPage)
