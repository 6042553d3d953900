/*
 * Builds two gallery pages, one for a child's sessions overlay and one for the strip that tells
 * the consequences of an activity. Each helper fills a feeds object, builds its widget over live
 * sources from it, and makes the feeds a child of that widget. The overlay gets its sessions
 * through a loader that answers inside the call, and then needs a few turns of the event loop
 * before it shows them; the strip is returned without such turns. Both work from the same frozen
 * noon, around which the sample sessions and time slots are laid out.
 */
#include "app/routing/openers.h"
#include "app/ui/mobile_main/dashboard_screen/consequences_widget.h"
#include "app/ui/mobile_main/dashboard_screen/mobile_avatar_sessions_overlay.h"
#include "app/utils/value_stream_controller.h"
#include "tests/gallery/gallery_registry.h"

#include <QCoreApplication>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

// The live values one gallery panel follows, gone with it.
struct ChildPageGalleryFeeds : QObject {
    ValueStreamController<std::vector<Profile>> modes;
    ValueStreamController<std::vector<Device>> devices;
    ValueStreamController<std::vector<Avatar>> avatars;
    // Filled for the overlay only; the strip does not use it.
    ValueStreamController<Avatar> logged;
    ValueStreamController<bool> manager{true};
    // Gets a value only in childPageGalleryStrip, and there only when withRules is true.
    ValueStreamController<std::vector<ModeRule>> rules;
};

// The consequences page depends on this being noon: one of its slots has ended by then and the
// other has not.
const QDateTime kChildPageGalleryNow(QDate(2024, 3, 1), QTime(12, 0), QTimeZone::utc());

// Takes a full date and time, so callers can step by seconds or by whole days before converting.
platform::Timestamp childPageGalleryStamp(const QDateTime& at) {
    return platform::Timestamp::fromMillisecondsSinceEpoch(at.toMSecsSinceEpoch());
}

// Makes a finished session that ends at created plus seconds: 11:00 and 1800 give an end at 11:30.
// Callers that want an unfinished one replace finished and updatedAt together through copyWith,
// since the end set here would otherwise remain.
Session childPageGallerySession(const QString& id, const QDateTime& created, qint64 seconds, qint64 onPoints) {
    Session s;
    s.id = id;
    // The overlay is opened for this id, and the device and mode ids below are those the overlay
    // helper adds to its feeds.
    s.avatarId = u"kid"_s;
    s.deviceId = u"mac1"_s;
    s.profileId = u"school"_s;
    s.createdAt = childPageGalleryStamp(created);
    s.updatedAt = childPageGalleryStamp(created.addSecs(seconds));
    s.finished = true;
    s.secondsOnline = double(seconds);
    s.secondsOnPoints = double(onPoints);
    return s;
}

// None: the sessions never arrive (loading).
MobileAvatarSessionsOverlay* childPageGalleryOverlay(std::optional<std::vector<Session>> sessions) {
    Openers::current().addManualSession = [](QWidget*, const std::optional<QString>&) {};
    auto* feeds = new ChildPageGalleryFeeds;
    Profile school;
    school.id = u"school"_s;
    school.name = u"School"_s;
    Profile games;
    games.id = u"games"_s;
    games.name = u"Games"_s;
    games.bgColor = QColor::fromRgba(0xFF9C27B0);  // a family's own mode colour
    feeds->modes.add(std::vector<Profile>{school, games});
    Device mac;
    mac.id = u"mac1"_s;
    mac.name = u"Laptop"_s;
    feeds->devices.add(std::vector<Device>{mac});
    Avatar kid;
    kid.id = u"kid"_s;
    kid.name = u"Tim"_s;
    feeds->avatars.add(std::vector<Avatar>{kid});
    Avatar mom;
    mom.id = u"mom"_s;
    feeds->logged.add(mom);
    auto* overlay = new MobileAvatarSessionsOverlay(
        {.facts = {.isSuperAdmin = {}, .isManager = liveSourceOf(feeds->manager), .accountId = {}, .logError = {}},
         .modes = liveSourceOf(feeds->modes),
         .avatars = liveSourceOf(feeds->avatars),
         .devices = liveSourceOf(feeds->devices),
         .loggedAvatar = liveSourceOf(feeds->logged),
         .now = [] { return childPageGalleryStamp(kChildPageGalleryNow); },
         .newestSessions =
             [sessions](const QString&, const platform::Timestamp&, const platform::Timestamp&, qint64,
                        MobileAvatarSessionsOverlay::OnSessions onSessions) -> std::optional<platform::Subscription> {
             // With no value the callback is not called, which gives the loading panel. An empty
             // vector is still delivered, and gives the empty one.
             if (sessions) onSessions(*sessions);
             return std::nullopt;
         }},
        u"kid"_s);
    // The live sources are made from these streams, so the feeds must not go before the overlay
    // does.
    feeds->setParent(overlay);
    overlay->setFixedSize(560, 420);
    // The panel starts on the event loop (its start, then one refresh): let it, so the
    // page shows what it delivered.
    for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
    return overlay;
}

QWidget* buildSessionsOverlayGalleryPage() {
    const QDateTime now = kChildPageGalleryNow;
    // The first two start on 1 March at 11:00 and 08:00, the third on 29 February, as 2024 is a
    // leap year, and the last on 27 February. That makes three separate days with sessions and one
    // day, 28 February, without.
    std::vector<Session> days{
        childPageGallerySession(u"a"_s, now.addSecs(-3600), 1800, 600),
        childPageGallerySession(u"b"_s, now.addSecs(-4 * 3600), 2400, 0).copyWith({.profileId = u"games"_s}),
        childPageGallerySession(u"c"_s, now.addDays(-1), 3600, 1200),
        childPageGallerySession(u"d"_s, now.addDays(-3), 900, 900)};
    // Index 2 is the session from the day before, so a change of order in the list above moves the
    // note to another row.
    days[2].info.note = u"Homework"_s;
    // One illegal session has ended, from 10:00 to 10:20. The other is still open: its update time
    // is moved from 11:55:00, which the helper gave it, to 11:59:40.
    std::vector<Session> illegal{
        childPageGallerySession(u"i"_s, now.addSecs(-2 * 3600), 1200, 0).copyWith({.illegally = true}),
        childPageGallerySession(u"j"_s, now.addSecs(-600), 300, 0)
            .copyWith({.finished = false, .illegally = true, .updatedAt = childPageGalleryStamp(now.addSecs(-20))})};
    // Both are unfinished, and the age of the last update tells them apart: 300 seconds for the
    // offline one, 10 seconds for the live one.
    std::vector<Session> offline{
        childPageGallerySession(u"o"_s, now.addSecs(-1800), 600, 300)
            .copyWith({.finished = false, .updatedAt = childPageGalleryStamp(now.addSecs(-300))}),
        childPageGallerySession(u"l"_s, now.addSecs(-900), 600, 300)
            .copyWith({.finished = false, .updatedAt = childPageGalleryStamp(now.addSecs(-10))})};
    return gallery::page(
        {gallery::section(u"Loading and empty"_s, {{u"loading"_s, childPageGalleryOverlay(std::nullopt)},
                                                   {u"empty"_s, childPageGalleryOverlay(std::vector<Session>{})}}),
         gallery::section(u"Several days"_s, {{u"days"_s, childPageGalleryOverlay(days)}}),
         gallery::section(u"Illegal and offline"_s, {{u"illegal"_s, childPageGalleryOverlay(illegal)},
                                                     {u"offline and live"_s, childPageGalleryOverlay(offline)}})});
}

// ruleModes matters only when withRules is true; otherwise the rules stream is left without a
// value and the list is dropped.
ConsequencesWidget* childPageGalleryStrip(ConsequencesWidget::Activity activity, bool withRules,
                                          QStringList ruleModes) {
    auto* feeds = new ChildPageGalleryFeeds;
    Profile games;
    games.id = u"games"_s;
    games.name = u"Games"_s;
    Profile video;
    video.id = u"video"_s;
    video.name = u"Video"_s;
    feeds->modes.add(std::vector<Profile>{games, video});
    if (withRules) {
        ModeRule rule = ModeRule::instance();
        // Has to equal the consequencesModeRuleId that the builder puts in the activity, or the
        // strip's rule cannot be found by id.
        rule.id = u"r1"_s;
        rule.modes = std::move(ruleModes);
        feeds->rules.add(std::vector<ModeRule>{rule});
    }
    auto* strip = new ConsequencesWidget({.modeRules = liveSourceOf(feeds->rules),
                                          .modes = liveSourceOf(feeds->modes),
                                          .now = [] { return kChildPageGalleryNow; }},
                                         std::move(activity));
    feeds->setParent(strip);
    // Only the width is fixed, so the height can follow the text of each variant.
    strip->setFixedWidth(420);
    return strip;
}

QWidget* buildConsequencesGalleryPage() {
    // Slot bounds are seconds from midnight, here 08:00 to 18:00, so six hours remain at the
    // frozen noon. The slot below ends at 11:00 and is an hour past.
    const CalendarTimeSlot later(std::nullopt, 8 * 3600, 18 * 3600);
    const CalendarTimeSlot over(std::nullopt, 8 * 3600, 11 * 3600);
    // 09:00, which lies inside both slots.
    const auto created = childPageGalleryStamp(kChildPageGalleryNow.addSecs(-3 * 3600));
    // The two completed panels differ in completedNoRewards alone. The blocked ones are the only
    // ones to ask for a rule: the first lists ALL, which is no id of a mode in the feeds, and the
    // second names both modes that are there.
    return gallery::page(
        {gallery::section(
             u"No rewards"_s,
             {{u"time left"_s,
               childPageGalleryStrip({.timeSlot = later, .createdAt = created, .consequencesNoRewards = true}, false,
                                     {})},
              {u"overdue"_s, childPageGalleryStrip(
                                 {.timeSlot = over, .createdAt = created, .consequencesNoRewards = true}, false, {})}}),
         gallery::section(
             u"Completed"_s,
             {{u"rewards lost"_s,
               childPageGalleryStrip({.timeSlot = over, .createdAt = created, .completedNoRewards = true}, false, {})},
              {u"rewards kept"_s,
               childPageGalleryStrip({.timeSlot = over, .createdAt = created, .completedNoRewards = false}, false,
                                     {})}}),
         gallery::section(
             u"Blocked modes"_s,
             {{u"all, time left"_s,
               childPageGalleryStrip({.timeSlot = later, .createdAt = created, .consequencesModeRuleId = u"r1"_s}, true,
                                     {u"ALL"_s})},
              {u"some, overdue"_s,
               childPageGalleryStrip({.timeSlot = over, .createdAt = created, .consequencesModeRuleId = u"r1"_s}, true,
                                     {u"games"_s, u"video"_s})}})});
}

}  // namespace

KESTROVA_GALLERY_PAGE(sessions_overlay, buildSessionsOverlayGalleryPage)
KESTROVA_GALLERY_PAGE(consequences, buildConsequencesGalleryPage)
