/*
 * Fills the dependency structs of the family's small live widgets from the service container, then
 * builds each widget from its struct. The struct functions turn state of the shared hub into live
 * sources and wrap service calls in lambdas; the make functions pass the result to a new widget
 * with the given parent. The lambdas hold references to services, so these must outlive the
 * widgets. Selected ids and roles are read when a lambda runs, not when the struct is filled.
 */
#include "app/root/badge_routes.h"

#include "app/main/globals_provider.h"
#include "app/services/action_service.h"
#include "app/services/device_service.h"
#include "app/services/global_data_holder.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/survey_service.h"
#include "app/services/time_service.h"

using namespace Qt::StringLiterals;

ActivitiesWaitingApprovalBadge::Dependencies BadgeRoutes::activitiesWaitingApprovalBadge(GlobalsProvider& container) {
    return {.agendas = liveSourceOf(container.selectedDependenciesService().todaysAgendas)};
}

UnlockedGoalsWaitingApprovalBadge::Dependencies BadgeRoutes::unlockedGoalsWaitingApprovalBadge(
    GlobalsProvider& container) {
    return {.unlockedGoals = liveSourceOf(container.selectedDependenciesService().liveUnlockedGoals)};
}

SurveysPendingBuilder::Dependencies BadgeRoutes::surveysPending(GlobalsProvider& container) {
    // The lambdas below capture through these references, so they stay bound to the service
    // objects after this function returns.
    SurveyService& surveys = container.surveyService();
    GlobalDataHolder& holder = container.globalDataHolder();
    return {
        .surveys =
            [&surveys](std::function<void(const std::optional<std::vector<Survey>>&)> listener) {
                // The service delivers a plain list while the listener takes an optional, so this
                // wrapper converts. An empty list therefore arrives as an optional holding an
                // empty list, and never as an empty optional.
                return surveys.getAllSurveys(
                    [listener = std::move(listener)](const std::vector<Survey>& list) { listener(list); });
            },
        .avatarVotes =
            [&surveys, &holder](const QString& avatarId, SurveysPendingBuilder::VotesListener listener) {
                // The account id is the one current at the moment of this call; a votes request
                // already made keeps the id it was given.
                return surveys.getAvatarVotes(avatarId, holder.accountId.currentValue(), std::move(listener));
            },
        .selectedAvatar = liveSourceOf(container.selectedDependenciesService().selectedAvatar),
        .isSuperAdmin = [&holder] { return holder.isSuperAdmin.currentValue().value_or(false); },
    };
}

DeviceTimeWidget::Dependencies BadgeRoutes::deviceTimeWidget(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    GlobalDataHolder& holder = container.globalDataHolder();
    DeviceService& devices = container.deviceService();
    ActionService& actions = container.actionService();
    return {
        .devices = liveSourceOf(hub.liveDevices),
        .unhandledActions = liveSourceOf(hub.unhandledActions),
        .now = [] { return TimeService::now(); },
        .dateTimeNow = [] { return TimeService::dateTimeNow(); },
        .familyLocalTime = [](const QDateTime& at,
                              const std::optional<QString>& zone) { return TimeService::getFamilyLocalTime(at, zone); },
        .updateDevice = [&devices](const QString& deviceId,
                                   const platform::ValueMap& fields) { devices.update(deviceId, fields); },
        .requestTimeCorrection =
            [&actions, &hub, &holder](const QString& deviceId) {
                // Both device ids are strings, so a swap would still compile: this computer's id
                // comes second, the device to correct last. An unknown own id is sent as an empty
                // string.
                actions.timeCorrectionAction(hub.selectedAvatar.currentValue(),
                                             holder.deviceId.currentValue().value_or(QString()), deviceId);
            },
        .cancelAction =
            [&actions](const Action& action) {
                // Cancelling writes a changed copy marked as failed now, with a fixed reason text;
                // the action passed in stays as it was.
                actions.set(
                    action.copyWith({.failedAt = TimeService::now(), .failureReason = u"The action was canceled"_s}));
            },
    };
}

ActivitiesWaitingApprovalBadge* BadgeRoutes::makeActivitiesWaitingApprovalBadge(GlobalsProvider& container,
                                                                                QWidget* parent) {
    return new ActivitiesWaitingApprovalBadge(activitiesWaitingApprovalBadge(container), parent);
}

UnlockedGoalsWaitingApprovalBadge* BadgeRoutes::makeUnlockedGoalsWaitingApprovalBadge(GlobalsProvider& container,
                                                                                      QWidget* parent) {
    return new UnlockedGoalsWaitingApprovalBadge(unlockedGoalsWaitingApprovalBadge(container), parent);
}

SurveysToVoteBadge* BadgeRoutes::makeSurveysToVoteBadge(GlobalsProvider& container, QWidget* parent) {
    return new SurveysToVoteBadge(surveysPending(container), parent);
}

DeviceTimeWidget* BadgeRoutes::makeDeviceTimeWidget(GlobalsProvider& container, DeviceTimeWidget::ViewType viewType,
                                                    const QString& deviceId, QWidget* parent) {
    return new DeviceTimeWidget(deviceTimeWidget(container), viewType, deviceId, parent);
}
