/*
 * Shows the sign-up panel of AuthView in five states, split over two rows. One helper builds each
 * page in sign-up mode without a pairing text and sets the state; the captions come from toString,
 * so they follow the enum.
 */
#include "app/ui/mobile_get_started/auth_view.h"
#include "tests/gallery/gallery_registry.h"
#include "tests/gallery/start_page_parts.h"

using namespace Qt::StringLiterals;

namespace {

constexpr QSize kStartSignUpSize(760, 560);

QWidget* startSignUpState(SignUpState state) {
    auto* page = new AuthView(gallery::quietAuthDependencies(), true, std::nullopt, std::nullopt);
    page->showStateForGallery(true, AuthPageState::SIGN_IN, state, std::nullopt, false);
    page->setFixedSize(kStartSignUpSize);
    return page;
}

QWidget* buildStartSignUpGalleryPage() {
    std::vector<std::pair<QString, QWidget*>> first;
    std::vector<std::pair<QString, QWidget*>> second;
    for (SignUpState state : {SignUpState::IDLE, SignUpState::AUTH_CREATION, SignUpState::ACCOUNT_CREATION})
        first.emplace_back(toString(state), startSignUpState(state));
    for (SignUpState state : {SignUpState::ACCOUNT_CREATION_FAILED, SignUpState::WAITING_BROWSER_LOGIN})
        second.emplace_back(toString(state), startSignUpState(state));
    // The empty title lets the second row read as a continuation of the first section.
    return gallery::page({gallery::section(u"Sign-up panel"_s, first), gallery::section(QString(), second)});
}

}  // namespace

KESTROVA_GALLERY_PAGE(start_sign_up, buildStartSignUpGalleryPage)
