#include "app/ui/splash/web_splash_view.h"

#include "app/utils/loc_key.h"
#include "app/widget/after_frame.h"
#include "app/widget/dialogs/ok_cancel_dialog.h"
#include "app/widget/guarded.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/overlay/top_styled_toast.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QString kLocPage = u"page_splash"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }
}  // namespace

WebSplashView::WebSplashView(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_web_splash_view"_s);
    setAccessibleName(u"WebSplashView"_s);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    auto* logo = new QLabel(u"Kestrova"_s, this);
    logo->setAlignment(Qt::AlignCenter);
    layout->addWidget(logo);
    statusLabel_ = new QLabel(this);
    statusLabel_->setObjectName(u"tid_web_splash_status"_s);
    statusLabel_->setAlignment(Qt::AlignCenter);
    statusLabel_->setTextFormat(Qt::PlainText);
    layout->addWidget(statusLabel_);
    layout->addStretch();
    // After the page is up: the navigator is still placing it while it is built.
    afterFrame(this, [this] {
        setStatus(u"Loading localization"_s);
        guarded(this, dependencies_.syncTexts(), [this] { checkUserSignInState(); });
    });
}

void WebSplashView::setStatus(const QString& text) {
    status_ = text;
    statusLabel_->setText(text);
}

void WebSplashView::checkUserSignInState() {
    setStatus(loc(u"toast_chk_loggedin_user"_s));
    guarded(this, dependencies_.checkSignedInUser(), [this](bool answered) {
        if (!answered) return navigateToAuth();
        // Each stream is heard once: its present value at once, else its first one.
        auto onAccount = std::make_shared<bool>(false);
        subscriptions_.add(dependencies_.account([this, onAccount](const std::optional<Account>& account) {
            if (!account || *onAccount) return;
            *onAccount = true;
            account_ = account;
            checkOnboarding();
        }));
        auto onUser = std::make_shared<bool>(false);
        subscriptions_.add(dependencies_.user([this, onUser](const std::optional<User>& user) {
            if (!user || *onUser) return;
            *onUser = true;
            user_ = user;
            checkOnboarding();
        }));
    });
}

void WebSplashView::navigateToAuth() {
    if (!dependencies_.suspendedAccountId()) {
        dependencies_.replaceTo(u"/auth"_s);
        return;
    }
    if (QWidget* toasts = TopToast::overlayFor(this))
        TopToast::show(toasts, {.text = loc(u"account_suspended"_s, u"global"_s), .type = ToastType::ERROR});
    setStatus(loc(u"account_suspended"_s, u"global"_s));
    guarded(this, dependencies_.signOut(), [] {});
}

void WebSplashView::checkOnboarding() {
    // Taken once, when both the account and the person are in.
    if (!account_ || !user_ || deciding_) return;
    deciding_ = true;
    guarded(this, dependencies_.onboardingRequired(*account_, *user_),
            [this](bool onboarding) { exitWith(onboarding); });
}

void WebSplashView::exitWith(bool onboarding) {
    // Staff work in the back office, whatever their own sign-up family still lacks: the
    // route remembered before the sign-in, else the families table.
    if (dependencies_.isStaff()) {
        const auto route = dependencies_.takePostLoginRoute();
        return dependencies_.replaceTo(route.value_or(u"/accounts"_s));
    }
    if (onboarding) return dependencies_.replaceTo(u"/onboarding"_s);
    if (const auto route = dependencies_.takePostLoginRoute()) return dependencies_.replaceTo(*route);
    if (dependencies_.signedInAvatarIsParent()) return dependencies_.replaceTo(u"/onboarding-finish"_s);
    showNotEnoughPermissions();
}

void WebSplashView::showNotEnoughPermissions() {
    auto* notice =
        new OkCancelDialog(loc(u"not_enough_permissions_title"_s), loc(u"not_enough_permissions_description"_s));
    notice->setObjectName(u"tid_web_splash_permissions"_s);
    // The page's own ids for the notice's title and text.
    if (auto* title = notice->findChild<QWidget*>(u"dialog_title"_s))
        title->setObjectName(u"page_splash::not_enough_permissions_title"_s);
    if (auto* message = notice->findChild<QWidget*>(u"dialog_message"_s))
        message->setObjectName(u"page_splash::not_enough_permissions_description"_s);
    // Whatever closes the notice, the person is signed out: the web edition is for parents.
    guarded(this, OkCancelDialog::showConfirmDialog(this, notice),
            [this] { guarded(this, dependencies_.signOut(), [] {}); });
}
