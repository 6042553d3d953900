/*
 * Builds the live sources and callbacks that a child's card works from, and the card itself. The
 * container overload gathers service references and hands them to the services overload, which
 * does the wiring. Live sources are given to the card as they are, while the callbacks read the
 * hub, the holder or the clock at the moment they are called. The computing callbacks take the
 * card's own facts, so the card holds the state and this code holds none. The callbacks keep
 * references to the services, which must therefore outlive the card.
 */
#include "app/root/family_card_routes.h"

#include "app/main/globals_provider.h"
#include "app/services/action_service.h"
#include "app/services/calendar_service.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/services/mode_allowance.h"
#include "app/services/mode_rule_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/session_service.h"
#include "app/services/time_bar_service.h"
#include "app/services/time_service.h"
#include "app/ui/switch_profile/mode_row_figures.h"

using namespace Qt::StringLiterals;

namespace {

// The child's last session of any day; a failed read is logged and shows as none.
QCoro::Task<std::optional<Session>> familyCardLastSession(SessionService& sessions, LogService& log, QString avatarId) {
    // Both services are held by reference across the wait, so they must still exist when the read
    // finishes. The id is taken by value, so the coroutine does not depend on the caller's string.
    auto reading = sessions.getAvatarLastSession(std::move(avatarId));
    auto last = co_await std::move(reading);
    if (!last) {
        log.error(u"The last session of a child could not be read: "_s + last.error().message);
        co_return std::nullopt;
    }
    co_return std::move(*last);
}

// A missing key and a value that does not read as a number both give 0, so the caller cannot tell
// either from a real zero.
double familyCardNumber(const platform::ValueMap& map, QStringView key) {
    const platform::Value* value = map.find(key);
    return value ? value->asNumber().value_or(0) : 0;
}

// A missing key or a value that is not text gives a null string. The text is returned as a copy,
// so it stays valid after the map is gone.
QString familyCardText(const platform::ValueMap& map, QStringView key) {
    const platform::Value* value = map.find(key);
    const QString* text = value ? value->asText() : nullptr;
    return text ? *text : QString();
}

}  // namespace

ChildStyleCard::Dependencies FamilyCardRoutes::childStyleCard(GlobalsProvider& container) {
    // This struct lives only for the call. That is enough, because the other overload takes the
    // references out of it and its callbacks do not refer to the struct.
    return childStyleCard(ChildStyleCardServices{.hub = container.selectedDependenciesService(),
                                                 .holder = container.globalDataHolder(),
                                                 .sessions = container.sessionService(),
                                                 .log = container.logService(),
                                                 .timeBar = container.timeBarService(),
                                                 .modeRules = container.modeRuleService(),
                                                 .calendars = container.calendarService(),
                                                 .actions = container.actionService(),
                                                 .clock = container.timeService().clock()});
}

ChildStyleCard::Dependencies FamilyCardRoutes::childStyleCard(const ChildStyleCardServices& services) {
    // The lambdas below capture these names by reference. Since each name is itself a reference,
    // they bind to the service and not to the local name, and stay valid after this function
    // returns.
    SelectedDependenciesService& hub = services.hub;
    GlobalDataHolder& holder = services.holder;
    SessionService& sessions = services.sessions;
    LogService& log = services.log;
    TimeBarService& timeBar = services.timeBar;
    ModeRuleService& modeRules = services.modeRules;
    CalendarService& calendars = services.calendars;
    ActionService& actions = services.actions;
    const CorrectedClock& clock = services.clock;
    return {
        .modes = liveSourceOf(hub.liveModes),
        .balances = liveSourceOf(hub.avatarBalances),
        .todaysSessions = liveSourceOf(hub.todaysSessions),
        .avatars = liveSourceOf(hub.liveAvatars),
        .devices = liveSourceOf(hub.liveDevices),
        .unhandledActions = liveSourceOf(hub.unhandledActions),
        .modeRules = liveSourceOf(hub.liveModeRules),
        .isManager = liveSourceOf(holder.isManager),
        .accountId = liveSourceOf(holder.accountId),
        .selectedDeviceId = [&hub]() -> std::optional<QString> {
            // Read again at each call, so a later change of the selected device is seen. With no
            // device selected the card gets nullopt.
            const auto& device = hub.selectedDevice.currentValue();
            return device ? std::optional<QString>(device->id) : std::nullopt;
        },
        .thisDeviceId = [&holder] { return holder.deviceId.currentValue(); },
        .adminPins = [&hub] { return hub.adminPins(); },
        .lastSession = [&sessions,
                        &log](QString avatarId) { return familyCardLastSession(sessions, log, std::move(avatarId)); },
        .avatarRules = [](const std::vector<ModeRule>& rules,
                          const QString& avatarId) { return ModeRuleService::filterByAvatarId(rules, avatarId); },
        .matchedNow =
            [&calendars, &clock](const std::vector<ModeRule>& rules) {
                // The clock is read once for the whole pass, so all rules are judged against the
                // same moment even if a calendar's limit falls during the loop.
                const QDateTime now = clock.dateTimeNow();
                std::vector<ModeRule> matched;
                // One matching calendar is enough for a rule to be taken, and a rule without
                // calendars is not taken at all. The matched rules keep the order they came in.
                for (const ModeRule& rule : rules)
                    for (const Calendar& calendar : rule.calendars)
                        if (calendars.isMatched(calendar, now)) {
                            matched.push_back(rule);
                            // Stops at the first match: a rule whose second and third calendars
                            // both match is added once, not twice.
                            break;
                        }
                return matched;
            },
        .headerType =
            [&timeBar](const ChildStyleCard::Facts& f, const std::vector<ModeRule>& matched) {
                // The avatar and today's sessions are dereferenced without a check, so the card
                // must have both before it calls this. The mode, session and device are passed on
                // as they stand.
                return timeBar.getUserCardHeaderType(f.accountId, *f.avatar, *f.todaysSessions, f.mode, f.session,
                                                     f.tokens, f.device, matched);
            },
        .timeBar =
            [&timeBar](const ChildStyleCard::Facts& f) {
                // The time bar answers with a loosely typed map. The four keys read below must
                // match its spelling exactly, because a wrong key shows as 0 or an empty text and
                // raises no error.
                const platform::ValueMap map =
                    timeBar.getTotalTimeDailyAllowance(*f.avatar, f.mode, f.session, *f.todaysSessions, f.tokens);
                return ChildStyleCard::TimeBarFigures{.baseProgress = familyCardNumber(map, u"baseTimeProgress"),
                                                      .tokenProgress = familyCardNumber(map, u"tokenTimeProgress"),
                                                      .baseText = familyCardText(map, u"baseTimeText"),
                                                      .tokenText = familyCardText(map, u"tokenTimeText")};
            },
        .timeLeftToday =
            [&timeBar](const ChildStyleCard::Facts& f) {
                // The pair is repacked in the same order, and modeFigures unpacks it that way
                // again; swapping the two halves in one place alone would mix up the figures.
                const auto left = timeBar.getTimeLeftToday(*f.avatar, *f.todaysSessions, f.tokens);
                return ChildStyleCard::TimeLeft{left.first, left.second};
            },
        .modeFigures =
            [&hub, &modeRules, &clock](const ChildStyleCard::Facts& f, const std::vector<ModeRule>& rules,
                                       ChildStyleCard::TimeLeft left) {
                // Here the mode is dereferenced too, so this may be called only for facts that
                // have one. A missing device becomes nullopt, and the activities are read from the
                // hub at this moment for this child.
                const ModeAllowance allowance(*f.mode, f.avatar->id,
                                              f.device ? std::optional<Device>(*f.device) : std::nullopt, modeRules,
                                              *f.todaysSessions, rules, hub.currentActivities(f.avatar->id));
                // The time left is handed in by the card and not worked out again here.
                return ModeRowFigures::compute(allowance, f.mode->id, {left.first, left.second}, clock.dateTimeNow());
            },
        .now = [&clock] { return clock.dateTimeNow(); },
        .writeAction = [&actions](const Action& action) { actions.set(action); },
    };
}

ChildStyleCard* FamilyCardRoutes::makeChildStyleCard(GlobalsProvider& container, const QString& avatarId,
                                                     bool onChildDashboard, QWidget* parent) {
    // The dependencies are built anew for each card, so two cards share the services but not the
    // callbacks.
    return new ChildStyleCard(childStyleCard(container), avatarId, onChildDashboard, parent);
}

FamilyCardRoutes::ChildStyleCardFactory FamilyCardRoutes::childStyleCardFactory(GlobalsProvider& container) {
    // The factory keeps a reference to the container and uses it at each call, so the container
    // must outlive the factory and whoever stores it.
    return [&container](const QString& avatarId, bool onChildDashboard, QWidget* parent) -> QWidget* {
        return makeChildStyleCard(container, avatarId, onChildDashboard, parent);
    };
}
