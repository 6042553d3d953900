/*
 * Shows the sign-in page in three sign-in states and two forgotten-password states. Each sample is
 * a fresh AuthView over the quiet dependencies with a fixed pairing text, then put into its state
 * through showStateForGallery instead of user input.
 */
#include "app/ui/mobile_get_started/auth_view.h"
#include "tests/gallery/gallery_registry.h"
#include "tests/gallery/start_page_parts.h"

using namespace Qt::StringLiterals;

namespace {

constexpr QSize kStartSignInSize(760, 720);

QWidget* startSignInState(bool signUpMode, AuthPageState pageState, SignUpState signUpState,
                          std::optional<QString> loginError = std::nullopt, bool busy = false) {
    // The mode is given twice, here for construction and again to showStateForGallery, so that
    // both agree.
    auto* page = new AuthView(gallery::quietAuthDependencies(u"https://example.org/pair?code=K3XQ7"_s), signUpMode,
                              std::nullopt, std::nullopt);
    // The error text is moved on, so loginError must not be read after this line; nullopt means
    // there is no error to show.
    page->showStateForGallery(signUpMode, pageState, signUpState, std::move(loginError), busy);
    // A fixed size keeps the samples equal even when an error text adds content.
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
