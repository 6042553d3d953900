#pragma once

#include "app/routing/navigator_state.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class GlobalDataHolder;

// Moves the application between routes for code that has no page of its own
// (services, stores, the sign-outs). One per process state; the service container
// hands out the same object. Every operation does nothing while no navigator is set.
class NavigationService {
public:
    static NavigationService& instance();

    // The routes that all show the desktop main screen, switching its page.
    static bool isMainScreenRoute(const QString& name);

    // The application's one navigator (the root sets it, and clears it when it goes),
    // with the selection holder of its container.
    void setNavigator(NavigatorState* navigator, GlobalDataHolder* holder = nullptr);
    NavigatorState* navigator() const;
    QWidget* context() const;
    // The selection holder of the container above the navigator, none without one.
    GlobalDataHolder* globalDataHolder() const;

    std::optional<RouteSettings> getCurrentRouteSettings() const;
    std::optional<QString> getCurrentRoute() const;

    // Pushes the named route alone on the stack; false without a navigator or for a
    // name the route table does not know.
    bool replaceTo(const QString& name);
    void popUntilFirst();
    void navigateToSplash();
    // Opens the per-child page on top, unless that avatar's page is on top already.
    // The flag (the notification settings) is for the page; the opening ignores it.
    void navigateToAvatarDetails(const QString& avatarId, bool openNotificationSettings = false);

    // The tab navigations of the parent shell: the main screen switches its page, or
    // is built on that page when it is not on the navigator.
    void navigateToDashboard();
    void navigateToActivities(const platform::Value& arguments = {});
    void navigateToGoals();
    void navigateToEvents(const platform::Value& arguments = {});
    void navigateToDevices(const platform::Value& arguments = {});
    void navigateToAccountSettings();
    void navigateToAvatars();
    void navigateToModes();
    void navigateToLearningCards();
    void navigateToDailySummaries();
    void navigateToModeRules();
    void navigateToSurveys();
    void navigateToWebHistory();
    void navigateToIdeasAndIssues();
    void navigateToRewards();
    void navigateToBonuses();
    void navigateToAppCategories();
    void navigateToSessions();
    void navigateToTransactions();

private:
    void tabNavigate(const QString& route, const platform::Value& arguments);

    NavigatorState* live() const;

    // The navigator's widget guards the pointer: a navigator that went is no navigator.
    QPointer<QWidget> widget_;
    NavigatorState* navigator_ = nullptr;
    GlobalDataHolder* holder_ = nullptr;
};
