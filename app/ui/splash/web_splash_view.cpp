#include "app/ui/splash/web_splash_view.h"

#include "app/utils/loc_key.h"
#include "app/widget/after_frame.h"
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
    if (onboarding) return dependencies_.replaceTo(u"/onboarding"_s);
    if (const auto route = dependencies_.takePostLoginRoute()) return dependencies_.replaceTo(*route);
    if (dependencies_.isStaff()) return;
    if (dependencies_.signedInAvatarIsParent()) return dependencies_.replaceTo(u"/onboarding-finish"_s);
    showNotEnoughPermissions();
}

void WebSplashView::showNotEnoughPermissions() {
    auto* notice = new QWidget();
    notice->setObjectName(u"tid_web_splash_permissions"_s);
    auto* layout = new QVBoxLayout(notice);
    auto* title = new QLabel(loc(u"not_enough_permissions_title"_s), notice);
    title->setObjectName(u"page_splash::not_enough_permissions_title"_s);
    title->setTextFormat(Qt::PlainText);
    auto* message = new QLabel(loc(u"not_enough_permissions_description"_s), notice);
    message->setObjectName(u"page_splash::not_enough_permissions_description"_s);
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    auto* ok = new QPushButton(loc(u"btn_big_ok"_s, u"global"_s), notice);
    ok->setObjectName(u"global::btn_big_ok"_s);
    layout->addWidget(title);
    layout->addWidget(message);
    layout->addWidget(ok);
    connect(ok, &QPushButton::clicked, notice, [ok] {
        if (BlurredPopup* layer = BlurredPopup::containing(ok)) layer->finish(QVariant(true));
    });
    // Whatever closes the notice, the person is signed out: the web edition is for parents.
    guarded(this, PopupStack::showInPopup(this, notice),
            [this](const BlurredPopup::Result&) { guarded(this, dependencies_.signOut(), [] {}); });
}
