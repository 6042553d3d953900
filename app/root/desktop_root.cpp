#include "app/root/desktop_root.h"

#include "app/bridge/desktop_native_bridge.h"
#include "app/desktop/desktop_service.h"
#include "app/dialogs/quit/quit_shortcut_dialog.h"
#include "app/dialogs/unlock_pin/unlock_pin_dialog.h"
#include "app/main.h"
#include "app/main/app_sign_out_shell.h"
#include "app/main/desktop_app_store.h"
#include "app/main/globals_provider.h"
#include "app/main/guide_data_holder.h"
#include "app/main/navigation_service.h"
#include "app/root/activities_routes.h"
#include "app/root/automation_web_app.h"
#include "app/root/desktop_router.h"
#include "app/root/main_screen_routes.h"
#include "app/root/root_openers.h"
#include "app/root/screen_routes.h"
#include "app/root/support_chat_routes.h"
#include "app/root/test_ids.h"
#include "app/root/web_app.h"
#include "app/routing/navigator.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/firebase_analytics_service.h"
#include "app/services/global_data_holder.h"
#include "app/services/snack_bar_service.h"
#include "app/services/tracking/tracking_screens.h"
#include "app/services/tracking/tracking_service.h"
#include "app/ui/mobile_pin_verify/mobile_pin_verify_view.h"
#include "app/utils/secure_platform.h"
#include "app/widget/guarded.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "app/widget/prod/quit_shortcuts.h"
#include "app/widget/testable/testable_wrapper.h"
#include "app/widget/theme/kit_style.h"

#include <QMetaObject>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The tracking engine's error toasts, shown after the current turn over this window.
class DesktopRoot::TrackingToasts : public TrackingScreens {
public:
    TrackingToasts(DesktopRoot& root, TrackingService& tracking) : root_(&root), tracking_(tracking) {
        tracking_.setScreens(this);
    }
    ~TrackingToasts() override { tracking_.setScreens(nullptr); }

    bool hasNavigator() const override { return !root_.isNull(); }
    void showStyledToast(const QString& message) override {
        QPointer<DesktopRoot> root = root_;
        if (!root) return;
        QMetaObject::invokeMethod(
            root.data(),
            [root, message] {
                TopToast::show(root->container_.toastOverlay(), {.text = message, .type = ToastType::ERROR});
            },
            Qt::QueuedConnection);
    }

    // The idle lock's PIN: the one pad, over this window.
    QCoro::Task<bool> verifyPin(PinSet acceptedPins, Avatar avatar) override {
        QPointer<DesktopRoot> root = root_;
        if (!root) co_return false;
        MobilePinVerifyView::Options options;
        options.pins = std::move(acceptedPins);
        options.currentAvatar = avatar;
        options.avatar = std::move(avatar);
        options.type = PinViewType::POPUP;
        auto shown =
            MobilePinVerifyView::showPopup(root, ScreenRoutes::mobilePinVerify(root->container_), std::move(options));
        co_return co_await std::move(shown);
    }

private:
    QPointer<DesktopRoot> root_;
    TrackingService& tracking_;
};

DesktopRoot::DesktopRoot(GlobalsProvider& container, QWidget* parent) : QWidget(parent), container_(container) {
    SupportChatRoutes::install(container);
    TestIds::configure(container, container.appSharedPreferences().isAutomationEnabled());
    fillOpeners(container);
    setObjectName(u"tid_desktop_root"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    navigator_ = new Navigator(
        [&container](const RouteSettings& settings) { return DesktopRouter::generateRoute(settings, container); },
        this);
    navigator_->setObjectName(u"tid_navigator"_s);
    layout->addWidget(navigator_, 1);
    // Fixed at the bottom, as a bottom sheet of the page scaffold.
    offline_ = ScreenRoutes::makeOfflineWidget(container, this);
    layout->addWidget(offline_);
    // The texts arrive while the splash page is up; each new page finds them loaded.
    connect(navigator_, &Navigator::routesChanged, offline_, &OfflineWidget::retranslate);

    container.navigationService().setNavigator(navigator_, &container.globalDataHolder());
    signOutShell_ = std::make_unique<AppSignOutShell>(container.navigationService(), container.guideDataHolder(),
                                                      container.desktopServiceIfProvided());
    container.globalDataHolder().setSignOutShell(signOutShell_.get());
    // Inside the host: the engine locks every screen when a session stops or is refused
    // and unlocks them when one starts (the host keeps the lock across a restart), and
    // the store answers the host's events.
    if (DesktopService* desktop = container.desktopServiceIfProvided(); desktop && SecurePlatform::isMacOS()) {
        TrackingService& tracking = container.trackingService();
        MainScreenRoutes::installLockCallback(container);
        store_ = new DesktopAppStore(container.authService(), container.notificationService(),
                                     container.globalDataHolder(), container.onlineStatusService(), *desktop, tracking,
                                     container.selectedDependenciesService(), container.logService(),
                                     container.localNotificationService(), container.firebaseAuthProvider(),
                                     container.clock(), this);
        connect(store_, &DesktopAppStore::showQuitPinDialogChanged, this, [this](bool show) {
            if (show) showQuitPinDialog();
        });
    }
    // Only the desktop edition is locked down; the web edition has no quit shortcut.
    if (SecurePlatform::isMacOS()) {
        quitShortcuts_ = new QuitShortcuts([this] { Q_EMIT quitRequested(); }, this);
        connect(this, &DesktopRoot::quitRequested, this, &DesktopRoot::openQuitShortcutDialog);
    }
    bindScreens();
    navigator_->pushNamed(u"/"_s);
}

DesktopRoot::~DesktopRoot() {
    container_.globalDataHolder().setSignOutShell(nullptr);
    if (container_.navigationService().navigator() == navigator_) container_.navigationService().setNavigator(nullptr);
    delete trackingToasts_;
    // The store goes with the root, before the services it follows.
    delete store_;
}

void DesktopRoot::bindScreens() {
    if (!trackingToasts_) trackingToasts_ = new TrackingToasts(*this, container_.trackingService());
    if (!store_) return;
    QPointer<DesktopRoot> root(this);
    store_->setScreens({.showToast =
                            [root](const QString& text, bool isError) {
                                if (!root) return;
                                TopToast::show(root->container_.toastOverlay(),
                                               {.text = text, .type = isError ? ToastType::ERROR : ToastType::SUCCESS});
                            },
                        .openActivities =
                            [root](const QString& avatarId) {
                                if (!root) return;
                                root->container_.navigationService().navigateToActivities(
                                    ActivitiesRoutes::reminderArguments(avatarId));
                            }});
}

void DesktopRoot::showQuitPinDialog() {
    auto* dialog = new UnlockPinDialog(ScreenRoutes::unlockPinDialog(container_));
    guarded(this, PopupStack::showInPopup(this, dialog), [this](const BlurredPopup::Result& result) {
        if (!store_) return;
        // However it closed, the next quit request may ask again.
        store_->setShowQuitPinDialog(false);
        if (result && result->toBool()) forceExit();
    });
    // Asked for by a termination signal, the window may lie behind another program that has
    // the keyboard: it comes forward so the PIN typed next goes into its field.
    if (QWidget* top = window(); top && top != this) {
        top->setWindowState(top->windowState() & ~Qt::WindowMinimized);
        top->raise();
        top->activateWindow();
    }
}

void DesktopRoot::openQuitShortcutDialog() {
    if (quitCodeOpen_) return;
    quitCodeOpen_ = true;
    auto* dialog = new QuitShortcutDialog(ScreenRoutes::quitShortcutDialog(container_, [this] { forceExit(); }));
    guarded(this, PopupStack::showInPopup(this, dialog),
            [this](const BlurredPopup::Result&) { quitCodeOpen_ = false; });
}

void DesktopRoot::forceExit() {
    if (!store_) return;
    auto exiting = store_->forceExit();
    (void)exiting;
}

QWidget* makeWebRoot(GlobalsProvider& container, QWidget* parent) {
    if (AppSharedPreferences::isProdOrStage()) {
        TestIds::configure(container, false);
        return new WebApp(container, parent);
    }
    return new AutomationWebApp(container, parent);
}

// The library's one entry for the host: the App's core with the desktop root inside.
extern "C" __attribute__((visibility("default"))) bool kestrova_app_start(const platform::AppEmbedding* embedding) {
    // Stock widgets draw with the theme from the first window on.
    KitStyle::install();
    return startKestrovaApp(embedding, [](QWidget& root, GlobalsProvider& container) {
        // The web edition has its own root: no screen lock, no quit PIN. Development
        // builds run it under the UI-test harness; the desktop never does.
        if (SecurePlatform::isWeb()) {
            root.layout()->addWidget(makeWebRoot(container, &root));
            return;
        }
        auto* made = new DesktopRoot(container, &root);
        root.layout()->addWidget(made);
        // The root binds its own screens as it is made; the snack bar shows over it.
        container.snackBarService().setMessenger(made);
    });
}
