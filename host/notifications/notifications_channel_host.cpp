/*
 * Answers the App's calls by finding the method name in a table and running the handler beside it.
 * Immediate notices go straight to the notification server; reminders go into the schedule, and a
 * single-shot timer set for the earliest one takes them out and shows them. Both ways register an
 * entry in `shown_` under a ticket before asking the server, and the server's id is filled in when
 * it answers. Cancelling and clicks work on those entries. Whatever changes the schedule has to
 * set the timer again afterwards.
 */
#include "host/notifications/notifications_channel_host.h"

#include "platform/core/clock.h"
#include "platform/embedding/channel_names.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace Qt::StringLiterals;
using platform::MethodResult;
using platform::Value;
using platform::ValueMap;

namespace {

// These keys are used in both directions: they are offered to the service with the buttons,
// compared when a press comes back, and passed on to the App unchanged.
constexpr QLatin1StringView kNotificationsCompleteAction{"act_complete"};
constexpr QLatin1StringView kNotificationsPostpone15Action{"act_postpone_15_min"};
constexpr QLatin1StringView kNotificationsPostpone60Action{"act_postpone_1_hour"};
// The last moment of the year 9999: a later one is no date, and would not fit the
// whole milliseconds the schedule keeps.
constexpr double kNotificationsLatestMillis = 253402300799999.0;

void notificationsChannelSay(const QString& line) { std::fprintf(stdout, "%s\n", qPrintable(line)); }

// The text under `key`, or nothing when it is missing or not a text.
const QString* notificationsText(const ValueMap& map, QStringView key) { return map.value(key).asText(); }

}  // namespace

// A name that is not in this table is answered as not implemented, so a new handler needs its
// entry here.
const NotificationsChannelHost::MethodEntry NotificationsChannelHost::kMethods[] = {
    {QLatin1StringView("showNotification"), &NotificationsChannelHost::showNotification},
    {QLatin1StringView("scheduleNotification"), &NotificationsChannelHost::scheduleNotification},
    {QLatin1StringView("cancelNotification"), &NotificationsChannelHost::cancelNotification},
    {QLatin1StringView("cancelAllNotifications"), &NotificationsChannelHost::cancelAllNotifications},
    {QLatin1StringView("cancelSchedulesByChannelKey"), &NotificationsChannelHost::cancelSchedulesByChannelKey},
    {QLatin1StringView("cancelSchedulesByGroupKey"), &NotificationsChannelHost::cancelSchedulesByGroupKey},
};

// The server, the schedule and the clock are kept by reference and must outlive this object.
NotificationsChannelHost::NotificationsChannelHost(platform::ChannelHub& hub, DesktopNotificationServer& server,
                                                   NotificationSchedule& schedule, const platform::Clock& clock,
                                                   std::function<void()> bringToFront, QObject* parent)
    : QObject(parent),
      channel_(hub, platform::channels::notifications(), platform::ChannelSide::Host),
      server_(server),
      schedule_(schedule),
      clock_(clock),
      bringToFront_(std::move(bringToFront)) {
    // Each firing is followed by a new start in rearm, which works out the wait afresh.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &NotificationsChannelHost::deliverDue);
    connect(&server_, &DesktopNotificationServer::actionInvoked, this, &NotificationsChannelHost::onActionInvoked);
    // Once the service reports a notification closed, its entry goes, so its id no longer matches
    // a click or serves as one to replace.
    connect(&server_, &DesktopNotificationServer::closed, this,
            [this](uint serverId) { std::erase_if(shown_, [&](const Shown& s) { return s.serverId == serverId; }); });
    channel_.setMethodCallHandler(
        [this](const platform::MethodCall& call, MethodResult result) { handleNotificationCall(call, result); });
    // Picks up reminders the schedule already holds. One that fell due while the program was not
    // running gets a wait of 0 and is shown as soon as the event loop runs.
    rearm();
}

void NotificationsChannelHost::handleNotificationCall(const platform::MethodCall& call, MethodResult result) {
    const auto entry = std::find_if(std::begin(kMethods), std::end(kMethods),
                                    [&](const MethodEntry& e) { return call.method == e.name; });
    if (entry == std::end(kMethods)) {
        result.notImplemented();
        return;
    }
    (this->*(entry->run))(call.arguments, result);
}

// Returns before the App has its answer; unless the arguments are refused, the result is given
// when the service replies.
void NotificationsChannelHost::showNotification(const Value& arguments, MethodResult& result) {
    const ValueMap* map = arguments.asMap();
    const QString* id = map ? notificationsText(*map, u"id") : nullptr;
    const QString* title = map ? notificationsText(*map, u"title") : nullptr;
    const QString* body = map ? notificationsText(*map, u"body") : nullptr;
    if (!id || !title || !body) {
        result.error(u"INVALID_ARGS"_s, u"Invalid notification arguments"_s);
        return;
    }
    // A notice with the id of one still shown takes its place.
    uint replaces = 0;
    // An entry with id 0 is still on its way and has nothing to replace yet. With several matches
    // the last, and so the newest, wins.
    for (const Shown& s : shown_)
        if (s.requestId == *id && s.serverId != 0) replaces = s.serverId;
    // Offers only the click on the notification itself; the buttons belong to reminders.
    DesktopNotificationContent content{*title, *body, {DesktopNotificationServer::kDefaultAction, QString()}, replaces};
    // Registered before the server is asked, so that a cancellation arriving before the reply
    // finds the entry and can mark it.
    const quint64 ticket = beginShow(*id, {});
    // The host may be gone when the reply comes, which the QPointer shows. The App is answered
    // either way, from the copy of `result` held here.
    server_.show(content, [self = QPointer(this), result, ticket](platform::Expected<uint> shown) mutable {
        if (!shown) {
            result.error(u"NOTIFICATION_ERROR"_s, shown.error().message);
            if (self) self->settleShow(ticket, shown);
            return;
        }
        // A notice cancelled on its way is closed in here, yet the call still answers true,
        // because the service did take it.
        if (self) self->settleShow(ticket, shown);
        result.success(true);
    });
}

void NotificationsChannelHost::scheduleNotification(const Value& arguments, MethodResult& result) {
    const auto invalid = [&] { result.error(u"INVALID_ARGS"_s, u"Invalid scheduled notification arguments"_s); };
    const ValueMap* map = arguments.asMap();
    if (!map) return invalid();
    // Checked in this order; the first missing or mistyped one refuses the call.
    const QString* id = notificationsText(*map, u"id");
    if (!id) return invalid();
    const QString* title = notificationsText(*map, u"title");
    if (!title) return invalid();
    const QString* body = notificationsText(*map, u"body");
    if (!body) return invalid();
    const std::optional<double> atMillis = map->value(u"scheduledAtMilliseconds").asNumber();
    // NaN and infinities are refused here, and the upper bound keeps the later conversion to
    // qint64 within range. A negative number passes and is refused below as lying in the past.
    if (!atMillis || !std::isfinite(*atMillis) || *atMillis > kNotificationsLatestMillis) return invalid();
    const QString* channelKey = notificationsText(*map, u"channelKey");
    if (!channelKey) return invalid();
    const std::optional<bool> showComplete = map->value(u"showCompleteAction").asBool();
    if (!showComplete) return invalid();
    const QString* completeLabel = notificationsText(*map, u"completeLabel");
    if (!completeLabel) return invalid();
    const QString* postpone15 = notificationsText(*map, u"postpone15Label");
    if (!postpone15) return invalid();
    const QString* postpone60 = notificationsText(*map, u"postpone60Label");
    if (!postpone60) return invalid();

    // Compared in seconds with the microsecond clock: for a moment of 10500 ms and a clock at
    // 10000000 µs the delay is 10.5 - 10.0 = 0.5 s, which is accepted. A delay of exactly 0 is
    // refused.
    const double delaySeconds = *atMillis / 1000.0 - double(clock_.nowMicros()) / 1e6;
    if (!(delaySeconds > 0)) {
        result.error(u"INVALID_DATE"_s, u"Scheduled notification date must be in the future"_s);
        return;
    }
    // Tells only how things stand now. If the service is gone when the reminder falls due, show
    // puts the reminder back for later.
    if (!server_.isAvailable()) {
        result.error(u"SCHEDULE_ERROR"_s, DesktopNotificationServer::unavailableMessage());
        return;
    }
    // The moment (0) and the group (none) are filled in below.
    ScheduledNotification reminder{
        *id,          *title, *body, 0, *channelKey, std::nullopt, reducedNotificationPayload(map->value(u"payload")),
        *showComplete};
    // Shown no sooner than a second from now, as a reminder due at once would be.
    const qint64 nowMillis = clock_.nowMillis();
    // Rounded up, so that a fraction never makes it early: 12000.4 becomes 12001. With the clock
    // at 10000 ms, a moment of 10500 is moved to 11000.
    reminder.atMillis = std::max(nowMillis + 1000, qint64(std::ceil(*atMillis)));
    // The group is optional, and one that is not a text counts as missing instead of refusing the
    // call.
    if (const QString* group = notificationsText(*map, u"groupKey")) reminder.groupKey = *group;

    auto added = schedule_.add(std::move(reminder), {*completeLabel, *postpone15, *postpone60});
    if (!added) {
        result.error(u"SCHEDULE_ERROR"_s, added.error().message);
        return;
    }
    // The new reminder may be the earliest, or may have replaced the one the timer was set for.
    rearm();
    result.success(true);
}

// Cancels both the waiting reminder and any shown notice with this id. An id that matches nothing
// is still a success.
void NotificationsChannelHost::cancelNotification(const Value& arguments, MethodResult& result) {
    const ValueMap* map = arguments.asMap();
    const QString* id = map ? notificationsText(*map, u"id") : nullptr;
    if (!id) {
        result.error(u"INVALID_ARGS"_s, u"Notification ID is required"_s);
        return;
    }
    const QString requestId = *id;
    // A failed write is only logged: the reminder has already left the memory, so this run will
    // not show it, and the shown notices must still be closed.
    if (auto removed = schedule_.removeIf([&](const ScheduledNotification& n) { return n.id == requestId; }); !removed)
        notificationsChannelSay(removed.error().message);
    closeShown([&](const Shown& s) { return s.requestId == requestId; });
    rearm();
    result.success(true);
}

void NotificationsChannelHost::cancelAllNotifications(const Value&, MethodResult& result) {
    if (auto removed = schedule_.removeIf([](const ScheduledNotification&) { return true; }); !removed)
        notificationsChannelSay(removed.error().message);
    // Includes notices whose id has not come back yet; they are marked and closed later.
    closeShown([](const Shown&) { return true; });
    rearm();
    result.success(true);
}

void NotificationsChannelHost::cancelSchedulesByChannelKey(const Value& arguments, MethodResult& result) {
    cancelSchedulesByKey(arguments, result, u"channelKey", u"Channel key is required"_s);
}

void NotificationsChannelHost::cancelSchedulesByGroupKey(const Value& arguments, MethodResult& result) {
    cancelSchedulesByKey(arguments, result, u"groupKey", u"Group key is required"_s);
}

// Shared by the two cancellations by key, which differ in the argument they read and the field
// they compare. A reminder without a group matches no group key.
void NotificationsChannelHost::cancelSchedulesByKey(const Value& arguments, MethodResult& result, QStringView key,
                                                    const QString& requiredMessage) {
    const ValueMap* map = arguments.asMap();
    const QString* wanted = map ? notificationsText(*map, key) : nullptr;
    if (!wanted) {
        result.error(u"INVALID_ARGS"_s, requiredMessage);
        return;
    }
    const bool byChannel = key == u"channelKey";
    const QString value = *wanted;
    // Only waiting reminders go; those already shown stay.
    auto removed = schedule_.removeIf(
        [&](const ScheduledNotification& n) { return byChannel ? n.channelKey == value : n.groupKey == value; });
    if (!removed) notificationsChannelSay(removed.error().message);
    rearm();
    result.success(true);
}

void NotificationsChannelHost::deliverDue() {
    // takeDue removes the reminders from the schedule before they are shown and returns a list of
    // its own, so one put back by show does not disturb this loop.
    for (const ScheduledNotification& reminder : schedule_.takeDue(clock_.nowMillis())) show(reminder);
    // Needed even when nothing was due, since the timer may have fired only because its longest
    // wait was over.
    rearm();
}

void NotificationsChannelHost::show(const ScheduledNotification& reminder) {
    // Read when the reminder is shown, not when it was scheduled, so it carries the titles given
    // last.
    const NotificationButtonTitles titles = schedule_.buttonTitles().value_or(NotificationButtonTitles{});
    // A flat list of key and title in turn: with the complete button it holds 8 strings, without
    // it 6.
    QStringList actions{DesktopNotificationServer::kDefaultAction, QString()};
    if (reminder.showCompleteAction) actions << kNotificationsCompleteAction << titles.complete;
    actions << kNotificationsPostpone15Action << titles.postpone15 << kNotificationsPostpone60Action
            << titles.postpone60;
    // Replaces nothing, so an earlier notice with the same id stays on the screen beside it;
    // cancelling that id closes both.
    DesktopNotificationContent content{reminder.title, reminder.body, actions, 0};
    const quint64 ticket = beginShow(reminder.id, reminder.payload);
    server_.show(content, [self = QPointer(this), ticket, reminder](platform::Expected<uint> shown) {
        if (!self) return;
        // No service to show it (the desktop's is not up yet): the reminder is kept, not lost.
        const auto pending =
            std::find_if(self->shown_.begin(), self->shown_.end(), [&](const Shown& s) { return s.ticket == ticket; });
        // Has to be read before settleShow, which erases the entry when showing failed. An entry
        // already forgotten counts as not cancelled.
        const bool cancelled = pending != self->shown_.end() && pending->cancelled;
        // Only a missing service leads to another try. A refusal by a running service, or a
        // reminder cancelled meanwhile, is logged and not put back.
        if (!shown && shown.error().code == u"unavailable" && !cancelled)
            self->deferReminder(reminder);
        else if (!shown)
            notificationsChannelSay(u"A scheduled notification could not be shown: %1"_s.arg(shown.error().message));
        self->settleShow(ticket, shown);
    });
}

void NotificationsChannelHost::deferReminder(ScheduledNotification reminder) {
    // Counted from now, not from the missed moment: a failure at 100000 ms is tried again at
    // 160000 ms.
    reminder.atMillis = clock_.nowMillis() + kRetryWithoutServiceMs;
    const QString id = reminder.id;
    // add always replaces the titles, so the present ones are handed back to keep them. It can
    // fail, for example when 1000 others are waiting, and then the reminder is given up with a
    // logged line.
    auto kept = schedule_.add(std::move(reminder), schedule_.buttonTitles().value_or(NotificationButtonTitles{}));
    if (!kept)
        notificationsChannelSay(u"A scheduled notification could not be shown or kept: %1"_s.arg(kept.error().message));
    rearm();
}

// The ticket identifies this one request, since ids from the App may repeat and the server's id is
// not known yet. At the 257th entry the oldest is dropped: its clicks are no longer answered, and
// cancelling no longer closes it.
quint64 NotificationsChannelHost::beginShow(QString requestId, ValueMap payload) {
    const quint64 ticket = nextTicket_++;
    shown_.push_back({0, std::move(requestId), std::move(payload), ticket});
    while (shown_.size() > kRememberedShown) shown_.pop_front();
    return ticket;
}

void NotificationsChannelHost::settleShow(quint64 ticket, const platform::Expected<uint>& shown) {
    const auto pending = std::find_if(shown_.begin(), shown_.end(), [&](const Shown& s) { return s.ticket == ticket; });
    if (pending == shown_.end()) return;  // forgotten among too many
    if (!shown || pending->cancelled) {
        // Worked out before the erase, which makes `pending` invalid.
        const bool close = shown && pending->cancelled;
        shown_.erase(pending);
        if (close) server_.close(*shown);
        return;
    }
    const uint serverId = *shown;
    // Suppose ticket 5 replaced the notice of ticket 3 and the service answers with the same id 7:
    // the entry of ticket 3 is then removed, or a click on 7 would find it first and send its old
    // payload. The ticket check spares the new entry.
    pending->serverId = serverId;
    // A notice that replaced an older one takes over its id.
    std::erase_if(shown_, [&](const Shown& s) { return s.serverId == serverId && s.ticket != ticket; });
}

// Works in two passes: entries without a server id can only be marked, and settleShow closes them
// later, while the others are closed and forgotten at once.
void NotificationsChannelHost::closeShown(const std::function<bool(const Shown&)>& matches) {
    // One still on its way is closed when its id comes back.
    for (Shown& s : shown_)
        if (s.serverId == 0 && matches(s)) s.cancelled = true;
    std::erase_if(shown_, [&](const Shown& s) {
        // Marked entries must stay in the list, as settleShow needs them to learn of the
        // cancellation.
        if (s.serverId == 0 || !matches(s)) return false;
        server_.close(s.serverId);
        return true;
    });
}

void NotificationsChannelHost::onActionInvoked(uint serverId, const QString& actionKey) {
    const auto shown =
        std::find_if(shown_.begin(), shown_.end(), [&](const Shown& s) { return s.serverId == serverId; });
    // Other programs' notifications, and keys none of ours offers, are not the App's.
    if (shown == shown_.end()) return;
    // Left as it is for a click on the notification itself; a button puts its key here.
    Value pressed;
    if (actionKey == kNotificationsCompleteAction || actionKey == kNotificationsPostpone15Action ||
        actionKey == kNotificationsPostpone60Action)
        pressed = actionKey;
    else if (actionKey != DesktopNotificationServer::kDefaultAction)
        return;
    // Put together before bringToFront_ runs, so that `shown` is not used after outside code has
    // had control. The entry itself stays until the notification is closed or forgotten.
    const ValueMap arguments{{u"keyButtonPressed"_s, pressed}, {u"payload"_s, shown->payload}};
    // The callback may be empty, and calling an empty std::function would throw.
    if (bringToFront_) bringToFront_();
    channel_.invokeMethodThen(u"notificationAction"_s, arguments, [](const platform::MethodReply&) {});
}

// Call this after each change to the schedule; starting the timer replaces a wait already running.
void NotificationsChannelHost::rearm() {
    const std::optional<qint64> next = schedule_.nextMoment();
    if (!next) {
        timer_.stop();
        return;
    }
    // An overdue reminder gives 0 instead of a negative wait, and the upper limit also makes the
    // result fit an int. A reminder 150 s away is reached in waits of 60, 60 and 30 s, with the
    // clock read anew each time.
    const qint64 wait = std::clamp(*next - clock_.nowMillis(), qint64(0), kLongestWaitMs);
    timer_.start(int(wait));
}
