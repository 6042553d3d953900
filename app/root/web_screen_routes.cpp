/*
 * Fills the callback sets of the web edition's splash and onboarding finish screens with sign-in,
 * preferences, navigation and account data. The live sources are taken while a set is built; the
 * lambdas ask the container for a service when called, so they answer with the state of that
 * moment. They hold the container by reference, so it must outlive the sets returned here.
 */
#include "app/root/web_screen_routes.h"

#include "app/main/globals_provider.h"
#include "app/main/navigation_service.h"
#include "app/root/screen_routes.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/auth_service.h"
#include "app/services/firebase_auth_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/html_utils.h"
#include "app/services/localisation_service_new.h"
#include "app/services/log_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/start_logged.h"
#include "app/services/time_service.h"
#include "platform/auth/auth_client.h"

using namespace Qt::StringLiterals;

WebSplashView::Dependencies WebScreenRoutes::webSplashView(GlobalsProvider& container) {
    return {
        .syncTexts = [&container]() -> QCoro::Task<void> { return container.localisationServiceNew().sync(); },
        .checkSignedInUser = [&container]() -> QCoro::Task<bool> {
            // The container is used only before the await; what follows works on the local answer,
            // where an empty user means not signed in.
            auto checking =
                container.authService().handleUser(container.firebaseAuthProvider().instance().currentUser());
            auto user = co_await std::move(checking);
            co_return user.has_value();
        },
        .suspendedAccountId = [&container] { return container.globalDataHolder().suspendedAccountId.currentValue(); },
        .account = liveSourceOf(container.selectedDependenciesService().currentAccount),
        .user = liveSourceOf(container.globalDataHolder().loggedUser),
        .onboardingRequired = [&container](Account account, User user) -> QCoro::Task<bool> {
            // Both records came by value, so the coroutine owns them and does not depend on the
            // caller's copies. Any value in the answer means onboarding is required.
            auto asking = container.authService().isOnBoardRequiredNew(std::move(account), std::move(user));
            auto onboarding = co_await std::move(asking);
            co_return onboarding.has_value();
        },
        .takePostLoginRoute = [&container]() -> std::optional<QString> {
            AppSharedPreferences& preferences = container.appSharedPreferences();
            const auto route = preferences.getPostLoginRoute();
            // Reading also clears, so a stored route is meant to be followed once; with none
            // stored, nothing is written.
            if (route) preferences.setPostLoginRoute(std::nullopt);
            return route;
        },
        .isStaff = [&container] { return container.globalDataHolder().isSuperAdmin.currentValue().value_or(false); },
        .signedInAvatarIsParent =
            [&container] {
                const auto& avatar = container.globalDataHolder().loggedAvatar.currentValue();
                // With no avatar chosen the test stops at the empty value and answers false.
                return avatar && avatar->isAdmin();
            },
        .replaceTo = [&container](const QString& route) { container.navigationService().replaceTo(route); },
        .signOut = [&container]() -> QCoro::Task<void> { return container.globalDataHolder().signOut(); },
    };
}

OnboardingFinishWeb::Dependencies WebScreenRoutes::onboardingFinishWeb(GlobalsProvider& container) {
    return {
        .signedIn = [&container] { return container.firebaseAuthProvider().instance().currentUser().has_value(); },
        .devices = liveSourceOf(container.selectedDependenciesService().liveDevices),
        .account = liveSourceOf(container.selectedDependenciesService().currentAccount),
        .now = [] { return TimeService::dateTimeNow(); },
        .hasManuallyNavigatedToDashboard =
            [&container] { return container.appSharedPreferences().getHasManuallyNavigatedToDashboard(); },
        .setHasManuallyNavigatedToDashboard =
            [&container](bool value) {
                // The screen's setter returns nothing to await, so the write is handed to
                // startLogged with a text naming it. A return from here does not prove that the
                // value is stored.
                startLogged(container.appSharedPreferences().setHasManuallyNavigatedToDashboard(value),
                            container.logService(), u"Storing the move to the dashboard"_s);
            },
        .clearOnboardingFinishStep =
            [&container] {
                startLogged(container.appSharedPreferences().clearOnboardingFinishStep(), container.logService(),
                            u"Removing the onboarding finish step"_s);
            },
        .navigateToDashboard = [&container] { container.navigationService().navigateToDashboard(); },
        .replaceTo = [&container](const QString& route) { container.navigationService().replaceTo(route); },
        .openUrl = [&container](const QUrl& url) { return container.htmlUtils().launchUrl(url); },
        .makeLanguageSelector = [&container](QWidget* parent, std::function<void()> applied) -> QWidget* {
            // The selector passes the chosen language, but the screen takes only the signal, so
            // the argument is dropped. `applied` is called unchecked and must hold a function.
            return ScreenRoutes::makeLangSelector(
                container, [applied = std::move(applied)](LangEnum) { applied(); }, parent);
        },
    };
}
