#include "app/ui/mobile_get_started/auth_view.h"
#include "tests/gallery/gallery_registry.h"

using namespace Qt::StringLiterals;

namespace {

constexpr QSize kStartSignInSize(760, 720);

// The sign-in page over stand-ins that answer nothing: each picture is one state.
AuthView::Dependencies startSignInDependencies() {
    return {.syncTexts = []() -> QCoro::Task<void> { co_return; },
            .account = [](auto) { return platform::Subscription(); },
            .loggedUser = [](auto) { return platform::Subscription(); },
            .suspendedAccountId = [](auto) { return platform::Subscription(); },
            .resetSuspendedAccountId = [] {},
            .logEvent = [](GaEvents, std::optional<platform::ValueMap>) {},
            .pairingCode = {.code =
                                [](std::function<void(const std::optional<QrPairingCode>&)> listener) {
                                    listener(QrPairingCode{.failed = false,
                                                           .qrData = u"https://example.org/pair?code=K3XQ7"_s});
                                    return platform::Subscription();
                                },
                            .secondsLeft = {},
                            .retry = {}}};
}

QWidget* startSignInState(bool signUpMode, AuthPageState pageState, SignUpState signUpState,
                          std::optional<QString> loginError = std::nullopt, bool busy = false) {
    auto* page = new AuthView(startSignInDependencies(), signUpMode, std::nullopt, std::nullopt);
    page->showStateForGallery(signUpMode, pageState, signUpState, std::move(loginError), busy);
    page->setFixedSize(kStartSignInSize);
    return page;
}

QWidget* buildStartSignInGalleryPage() {
    return gallery::page(
        {gallery::section(u"Sign-in page"_s,
                          {{u"SIGN_IN"_s, startSignInState(false, AuthPageState::SIGN_IN, SignUpState::IDLE)},
                           {u"SIGN_IN, login error"_s,
                            startSignInState(false, AuthPageState::SIGN_IN, SignUpState::IDLE,
                                             u"The password is invalid or the user does not have a password."_s)},
                           {u"SIGN_IN, busy"_s,
                            startSignInState(false, AuthPageState::SIGN_IN, SignUpState::IDLE, std::nullopt, true)}}),
         gallery::section(u"Forgotten password"_s,
                          {{u"FORGOT_PASSWORD_REQUEST"_s,
                            startSignInState(false, AuthPageState::FORGOT_PASSWORD_REQUEST, SignUpState::IDLE)},
                           {u"FORGOT_PASSWORD_SENT"_s,
                            startSignInState(false, AuthPageState::FORGOT_PASSWORD_SENT, SignUpState::IDLE)}})});
}

}  // namespace

KESTROVA_GALLERY_PAGE(start_sign_in, buildStartSignInGalleryPage)
