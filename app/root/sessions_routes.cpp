/*
 * Supplies the sessions page, the session detail dialog and the manual session dialog with live
 * data and with actions on the services. Avatars, modes and devices come as live sources from the
 * state hub, sessions through streams or a day query, and writes go back through lambdas that
 * forward to the services. makeSessionsPage builds the page at once, while fillOpeners stores
 * callbacks that gather a dialog's dependencies anew at each opening. The services, the clock and
 * the container are captured by reference, so they must outlive the screens and the openers.
 */
#include "app/root/sessions_routes.h"

#include "app/main/globals_provider.h"
#include "app/root/screen_routes.h"
#include "app/routing/openers.h"
#include "app/services/action_service.h"
#include "app/services/corrected_clock.h"
#include "app/services/global_data_holder.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/session_service.h"
#include "app/services/time_service.h"
#include "app/services/uuid_service.h"
#include "app/widget/overlay/top_styled_toast.h"

using namespace Qt::StringLiterals;

namespace {

std::function<void(const QString&, ToastType)> sessionsRoutesToast(GlobalsProvider& container) {
    // The toast overlay is asked of the container at each toast, not when this callback is made.
    return [&container](const QString& text, ToastType type) {
        TopToast::show(container.toastOverlay(), {.text = text, .type = type});
    };
}

// The sign-out command for the session's device first; the session reads finished only
// once that command is stored, so it never shows stopped while the child goes on.
QCoro::Task<bool> sessionsRoutesStop(ActionService& actions, SessionService& sessions, std::optional<Avatar> acting,
                                     QString thisDeviceId, QString sessionId, QString deviceId) {
    // The avatar and the ids are taken by value, so they live in the coroutine's own frame across
    // both waits. The two services are plain references and must still exist when the coroutine
    // resumes.
    auto commanding =
        actions.avatarLogoutActionAndWait(std::move(acting), std::move(thisDeviceId), std::move(deviceId));
    // A sign-out that reports false ends the stop here: the session record is left untouched and
    // the caller gets false.
    if (!co_await std::move(commanding)) co_return false;
    // Only the finished field is passed on, not a whole session. If this second write reports
    // false, the stop reports false too, although the sign-out command has already gone through.
    auto marking = sessions.updateAndWait(std::move(sessionId), {{u"finished"_s, platform::Value(true)}});
    const bool marked = co_await std::move(marking);
    co_return marked;
}

}  // namespace

SessionsScreenMobileWeb::Dependencies SessionsRoutes::sessionsPage(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    SessionService& sessions = container.sessionService();
    const CorrectedClock& clock = container.timeService().clock();
    return {
        .facts = ScreenRoutes::accountFacts(container),
        .avatars = liveSourceOf(hub.liveAvatars),
        .modes = liveSourceOf(hub.liveModes),
        .devices = liveSourceOf(hub.liveDevices),
        .selectedAvatar = liveSourceOf(hub.selectedAvatar),
        .now = [&clock] { return clock.now(); },
        .sessionsTable =
            [&sessions](const std::optional<QString>& avatarId, const std::optional<platform::Timestamp>& start,
                        const std::optional<platform::Timestamp>& end, qint64 limit,
                        SessionsScreenMobileWeb::OnSessions onSessions) {
                // The filters go through unchanged: an unset avatar, start or end reaches the
                // service still unset, and no default is filled in here.
                return sessions.sessionsTableStream(avatarId, start, end, limit, std::move(onSessions));
            },
        .table = ScreenRoutes::dataTable(container),
    };
}

SessionDetailDialog::Dependencies SessionsRoutes::sessionDetail(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    SessionService& sessions = container.sessionService();
    ActionService& actions = container.actionService();
    GlobalDataHolder& holder = container.globalDataHolder();
    const CorrectedClock& clock = container.timeService().clock();
    return {
        .avatars = liveSourceOf(hub.liveAvatars),
        .modes = liveSourceOf(hub.liveModes),
        .devices = liveSourceOf(hub.liveDevices),
        .sessionStream = [&sessions](const QString& sessionId, SessionDetailDialog::OnSession onSession)
            -> std::optional<platform::Subscription> {
            // Without a collection there is nothing to listen to, so the dialog gets no
            // subscription and onSession is dropped uncalled. The dialog has to cope with nullopt
            // as well as with a stream.
            if (!sessions.collection()) return std::nullopt;
            return sessions.sessionStream(sessionId, std::move(onSession));
        },
        .now = [&clock] { return clock.now(); },
        .stopSession =
            [&actions, &sessions, &hub, &holder](QString sessionId, QString deviceId) {
                // The acting avatar and this device's id are read when the stop is asked for, so a
                // selection changed while the dialog is open counts. An unknown device id is
                // passed as an empty string.
                return sessionsRoutesStop(actions, sessions, hub.selectedAvatar.currentValue(),
                                          holder.deviceId.currentValue().value_or(QString()), std::move(sessionId),
                                          std::move(deviceId));
            },
        .showToast = sessionsRoutesToast(container),
    };
}

AddManualSessionDialog::Dependencies SessionsRoutes::addManualSession(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    SessionService& sessions = container.sessionService();
    UUIDService& uuids = container.uuidService();
    const CorrectedClock& clock = container.timeService().clock();
    const AccountFacts facts = ScreenRoutes::accountFacts(container);
    return {
        .isManager = facts.isManager,
        .modes = liveSourceOf(hub.liveModes),
        .devices = liveSourceOf(hub.liveDevices),
        .avatars = liveSourceOf(hub.liveAvatars),
        .selectedAvatar = liveSourceOf(hub.selectedAvatar),
        .now = [&clock] { return clock.now(); },
        .fields = ScreenRoutes::fieldDependencies(container),
        .daySessions = [&sessions](
                           QString avatarId,
                           platform::Timestamp day) { return sessions.getByAvatarAndDay(std::move(avatarId), day); },
        .save =
            [&sessions](Session session) {
                // The id is copied out first because the session is moved in the same call;
                // reading session.id there could find it already emptied by the move.
                const QString id = session.id;
                return sessions.setAndWait(id, std::move(session));
            },
        .newId = [&uuids] { return uuids.generateUUID(); },
        .showToast = sessionsRoutesToast(container),
    };
}

QWidget* SessionsRoutes::makeSessionsPage(GlobalsProvider& container, const platform::Value& arguments,
                                          QWidget* parent) {
    return new SessionsScreenMobileWeb(sessionsPage(container), SessionsAvatarFilter::fromValue(arguments), parent);
}

void SessionsRoutes::fillOpeners(Openers& openers, GlobalsProvider& container) {
    openers.sessionDetail = [&container](QWidget* from, const QString& sessionId) {
        SessionDetailDialog::open(from, sessionId, sessionDetail(container));
    };
    openers.addManualSession = [&container](QWidget* from, const std::optional<QString>& avatarId) {
        AddManualSessionDialog::open(from, avatarId, addManualSession(container));
    };
}
