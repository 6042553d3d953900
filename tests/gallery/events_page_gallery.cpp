/*
 * Shows the event log page twice over the same four actions, once for the whole account and once
 * for a single device. Actions are built relative to a fixed evening, and a stub stream filters
 * them by device and delivers them straight away. The device comes in through the routing
 * arguments, so the page itself decides what to ask the stream for. Each page is returned once its
 * table has settled.
 */
#include "app/ui/actions/events_screen_mobile_web.h"
#include "tests/gallery/gallery_registry.h"

#include <QCoreApplication>
#include <QTimeZone>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Creation and finish times are counted back from this instant and the table uses it as its clock,
// so the events stay on the table's current day.
const QDateTime kEventsGalleryNow(QDate(2026, 5, 20), QTime(18, 30), QTimeZone::utc());

// Puts the arguments into the order Action wants. For minutesAgo 95 the action is created 5700
// seconds before 18:30, at 16:55.
Action eventsGalleryAction(const QString& id, const QString& kind, int minutesAgo, const QString& userId,
                           std::optional<QString> deviceId, std::optional<QString> targetUserId,
                           std::optional<QString> reason, ActionOptions options = {}) {
    // The id is written last, so it replaces an id that a caller may have put in the options.
    options.id = id;
    return Action(kind, platform::Timestamp::fromDateTime(kEventsGalleryNow.addSecs(-60 * minutesAgo)),
                  std::move(deviceId), std::move(reason), std::move(targetUserId), userId, std::move(options));
}

EventsScreenMobileWeb* eventsGalleryPage(std::optional<QString> deviceId) {
    // Used both as finish and as failure time, at 18:29:30. It is later than the creation of each
    // action, the newest of which is made at 18:25.
    const platform::Timestamp done = platform::Timestamp::fromDateTime(kEventsGalleryNow.addSecs(-30));
    // The four cover different outcomes: done with a before and after payload, still open, failed
    // with a reason, and done by the system user without a device.
    auto actions = std::make_shared<std::vector<Action>>(std::vector<Action>{
        eventsGalleryAction(u"1"_s, u"Mode changed"_s, 5, u"u-ann"_s, u"d-mac"_s, std::nullopt, u"Homework first"_s,
                            {.doneAt = done,
                             .payload = platform::Value(platform::ValueMap{
                                 {u"diffNow"_s, platform::Value(platform::ValueMap{{u"name"_s, u"School"_s}})},
                                 {u"diffWas"_s, platform::Value(platform::ValueMap{{u"name"_s, u"Games"_s}})}})}),
        eventsGalleryAction(u"2"_s, u"Change mode"_s, 12, u"u-ann"_s, u"d-mac"_s, u"u-mia"_s, u"Bedtime"_s,
                            {.targetDeviceId = u"d-laptop"_s}),
        eventsGalleryAction(
            u"3"_s, u"Logout"_s, 40, u"u-ann"_s, u"d-mac"_s, u"u-mia"_s, std::nullopt,
            {.failedAt = done, .failureReason = u"The action was canceled"_s, .targetDeviceId = u"d-laptop"_s}),
        eventsGalleryAction(u"4"_s, u"Time correction"_s, 95, u"SYSTEM_USER"_s, std::nullopt, std::nullopt,
                            u"[Renamed](https://example.org) *mode*"_s, {.doneAt = done}),
    });
    // Actions name people by user id, such as "u-ann", while the avatar's own id is "ann". The
    // userId member is what connects the two, so it must match the ids used above.
    auto avatars = std::make_shared<ValueStreamController<std::vector<Avatar>>>(
        std::vector<Avatar>{Avatar().copyWith({.id = u"ann"_s, .name = u"Ann"_s, .userId = u"u-ann"_s}),
                            Avatar().copyWith({.id = u"mia"_s, .name = u"Mia"_s, .userId = u"u-mia"_s})});
    auto devices = std::make_shared<ValueStreamController<std::vector<Device>>>(
        std::vector<Device>{Device().copyWith({.id = u"d-mac"_s, .name = u"Family Mac"_s}),
                            Device().copyWith({.id = u"d-laptop"_s, .name = u"Mia's laptop"_s})});
    auto* page = new EventsScreenMobileWeb(
        {.actionsTableStream =
             [actions](const CustomDateRange&, qint64, const std::optional<QString>& device,
                       EventsScreenMobileWeb::OnActions onActions) -> std::optional<platform::Subscription> {
             // The date range and the number are ignored, and only the device narrows the list.
             // Without a device each action passes.
             std::vector<Action> shown;
             for (const Action& action : *actions)
                 if (!device || action.relatedDevices().contains(*device)) shown.push_back(action);
             // Delivery happens once and before the subscription is returned, so the page gets its
             // rows while it is still making the request.
             onActions(shown);
             return platform::Subscription([] {});
         },
         .avatars = liveSourceOf(*avatars),
         .devices = liveSourceOf(*devices),
         .isStaff = [] { return false; },
         .phoneLayout = false,
         .table = {.dateTimeNow = [] { return kEventsGalleryNow; }}},
        EventsScreenArguments::fromRoutingData(deviceId));
    QObject::connect(page, &QObject::destroyed, [actions, avatars, devices] {});
    // The size is set before the wait below. That loop also checks table() for null first, because
    // a page without a table has no engine to ask.
    page->setFixedSize(1100, 420);
    while (page->table() && page->table()->engine().isPassRunning()) QCoreApplication::processEvents();
    return page;
}

QWidget* buildEventsGalleryPage() {
    return gallery::page({
        gallery::section(u"Event log"_s, {{u"the whole account, today"_s, eventsGalleryPage(std::nullopt)},
                                          {u"one device (Mia's laptop)"_s, eventsGalleryPage(u"d-laptop"_s)}}),
    });
}

}  // namespace

KESTROVA_GALLERY_PAGE(events_page, buildEventsGalleryPage)
