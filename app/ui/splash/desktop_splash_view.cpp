/*
 * Draws a gradient page with a logo, status line and spinner, then picks the next route. Control
 * runs from start() through the text sync to the sign-in check, and from there to the sign-in page
 * or the automatic login, whose answer chooses the route. Each step first checks that the page is
 * still mounted, because answers can arrive after it was replaced.
 */
#include "app/ui/splash/desktop_splash_view.h"

#include "app/utils/loc_key.h"
#include "app/widget/after_frame.h"
#include "app/widget/guarded.h"
#include "app/widget/language_selector/lang_selector.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/ui_extension.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Changes a copy of the palette and sets it back, since palette() gives read-only access; QLabel
// draws its text in the WindowText role.
void splashTextColour(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

}  // namespace

DesktopSplashView::DesktopSplashView(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_desktop_splash_view"_s);
    setAccessibleName(u"DesktopSplashView"_s);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    // Equal stretches above and below the logo centre it in the space left over by the status line
    // and spinner.
    column->addStretch(1);
    auto* logo = new QLabel(u"Kestrova"_s, content);
    logo->setFont(KitFonts::bold(64));
    splashTextColour(logo, KitColors::kOnColour);
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addStretch(1);
    status_ = new QLabel(content);
    status_->setObjectName(u"tid_splash_status"_s);
    status_->setFont(KitFonts::bold(16));
    splashTextColour(status_, KitColors::kOnColour);
    status_->setAlignment(Qt::AlignCenter);
    column->addWidget(status_);
    column->addWidget(WaitingScreen::makeSpinner(KitColors::kOnColour, content), 0, Qt::AlignHCenter);
    column->addSpacing(48);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(UIExtension::wrapGradientNew(content));
    // After the page is up: the navigator is still placing it while it is built.
    afterFrame(this, [this] { start(); });
}

// Drops the subscription while the object is still whole, as its callback captures this.
DesktopSplashView::~DesktopSplashView() { autologin_ = {}; }

QString DesktopSplashView::statusText() const { return status_->text(); }

// A page the navigator took off its stack waits for its deletion: it no longer acts.
bool DesktopSplashView::mounted() const { return parentWidget() != nullptr; }

void DesktopSplashView::start() {
    if (!mounted()) return;
    status_->setText(
        LangSelector::loadingText(dependencies_.selectedLanguage ? dependencies_.selectedLanguage() : LangEnum::EN));
    // No time limit: the texts fall back to English when they cannot be loaded.
    guarded(this, dependencies_.syncTexts(), [this] { checkUserSignInState(); });
}

void DesktopSplashView::checkUserSignInState() {
    if (!mounted()) return;
    status_->setText(locText(u"page_splash"_s, u"toast_chk_loggedin_user"_s));
    if (!dependencies_.signedIn()) {
        navigateToAuth();
        return;
    }
    // Cleared before subscribing: an answer given inside the autologin call would otherwise be
    // wiped.
    answered_ = false;
    // Releases an earlier subscription first; the assignment below would keep it alive until the
    // new call had returned.
    autologin_ = {};
    autologin_ = dependencies_.autologin([this](bool usable) { autologinAnswered(usable); });
}

void DesktopSplashView::autologinAnswered(bool usable) {
    // Only the first answer counts (a token refresh may answer again).
    if (answered_) return;
    answered_ = true;
    // Ended after this call, not inside it.
    afterFrame(this, [this] { autologin_ = {}; });
    if (!mounted()) return;
    if (usable)
        dependencies_.replaceTo(u"/desktop_post_login"_s);
    else
        navigateToAuth();
}

// With a suspended account no route is replaced here: the toast is shown and sign-out starts.
// Without one, the page goes to /auth.
void DesktopSplashView::navigateToAuth() {
    if (!mounted()) return;
    if (!dependencies_.suspendedAccountId()) {
        dependencies_.replaceTo(u"/auth"_s);
        return;
    }
    TopToast::show(TopToast::overlayFor(this),
                   {.text = locText(u"global"_s, u"account_suspended"_s), .type = ToastType::ERROR});
    guarded(this, dependencies_.signOut(), [] {});
}
