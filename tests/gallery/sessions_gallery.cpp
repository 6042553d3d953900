#include "app/routing/openers.h"
#include "app/ui/sessions/add_manual_session_dialog.h"
#include "app/ui/sessions/session_detail_dialog.h"
#include "app/ui/sessions/sessions_screen_mobile_web.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/panels/swapping_expandable_panel.h"
#include "tests/gallery/gallery_registry.h"

#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

// The live values one gallery panel follows, gone with it.
struct SessionsGalleryFeeds : QObject {
    ValueStreamController<std::vector<Profile>> modes;
    ValueStreamController<std::vector<Device>> devices;
    ValueStreamController<std::vector<Avatar>> avatars;
    ValueStreamController<Avatar> selected;
    // Constructed with true; sessionsGalleryManual is the one builder that adds another value, so
    // the sessions page is shown to a manager.
    ValueStreamController<bool> manager{true};
    ValueStreamController<bool> staff{false};
};

// Noon leaves room for samples earlier on the same UTC day: the late row, 20000 seconds back,
// still starts at 06:26:40. The clock lambdas read this without a capture because it has static
// storage.
const QDateTime kSessionsGalleryNow(QDate(2024, 3, 1), QTime(12, 0), QTimeZone::utc());

// Negative offsets lie in the past: -1500 gives 11:35:00, and 0 gives the frozen now itself.
platform::Timestamp sessionsGalleryStamp(qint64 secondsFromNow) {
    return platform::Timestamp::fromMillisecondsSinceEpoch(kSessionsGalleryNow.toMSecsSinceEpoch() +
                                                           secondsFromNow * 1000);
}

// createdFromNow is an offset from the frozen now, while seconds is a length that sets both the
// end and the online time. With -5400 and 1800 the session runs from 10:30 to 11:00. Builders that
// change a field afterwards must also change what was derived from it here.
Session sessionsGallerySession(const QString& id, const QString& avatarId, qint64 createdFromNow, qint64 seconds,
                               qint64 onPoints) {
    Session s;
    s.id = id;
    s.avatarId = avatarId;
    // The device and mode ids have to match entries added in sessionsGalleryFeeds, or a lookup by
    // id finds nothing to name the row with.
    s.deviceId = u"mac"_s;
    s.profileId = u"school"_s;
    s.createdAt = sessionsGalleryStamp(createdFromNow);
    s.updatedAt = sessionsGalleryStamp(createdFromNow + seconds);
    s.finished = true;
    s.secondsOnline = double(seconds);
    s.secondsOnPoints = double(onPoints);
    // One token for 300 seconds on points, so 600 seconds give 2. Dividing a double keeps the
    // fraction: 10 seconds give about 0.033.
    s.timeInTokens = double(onPoints) / 300;
    return s;
}

Avatar sessionsGalleryAvatar(const QString& id, const QString& name, UserType type, qint64 allowance = 3600) {
    // The same value is passed for all seven days, so a sample's allowance does not depend on the
    // day shown.
    const Day day(allowance, allowance, 0);
    // C++ requires designated initializers in the order the fields are declared, so a further
    // field has to go in at its declared place.
    return Avatar().copyWith({.id = id,
                              .allowances = Allowances(day, day, day, day, day, day, day),
                              .name = name,
                              .userType = type,
                              .tokenTimeRate = 5});
}

// Returns the feeds without a parent. The caller must give them one once its widget exists,
// otherwise nothing deletes them.
SessionsGalleryFeeds* sessionsGalleryFeeds() {
    auto* feeds = new SessionsGalleryFeeds;
    Profile school;
    school.id = u"school"_s;
    school.name = u"School"_s;
    // Each entry is an avatar id from the list below with avat_ in front. School is linked to the
    // kid and the teen, games to the kid alone, and the mom to neither.
    school.linkedSmartIds = {u"avat_kid"_s, u"avat_teen"_s};
    Profile games;
    games.id = u"games"_s;
    games.name = u"Games"_s;
    games.bgColor = QColor::fromRgba(0xFF9C27B0);  // a family's own mode colour
    games.linkedSmartIds = {u"avat_kid"_s};
    feeds->modes.add(std::vector<Profile>{school, games});
    Device mac;
    mac.id = u"mac"_s;
    mac.name = u"Laptop"_s;
    feeds->devices.add(std::vector<Device>{mac});
    feeds->avatars.add(std::vector<Avatar>{sessionsGalleryAvatar(u"kid"_s, u"Tim"_s, UserType::CHILD),
                                           sessionsGalleryAvatar(u"teen"_s, u"Zoe"_s, UserType::TRUSTED_CHILD),
                                           sessionsGalleryAvatar(u"mom"_s, u"Ann"_s, UserType::ACCOUNT_MANAGER)});
    // Built with the same arguments as the mom in the list above, so the two agree. The member
    // variant of the manual dialog adds the kid over it.
    feeds->selected.add(sessionsGalleryAvatar(u"mom"_s, u"Ann"_s, UserType::ACCOUNT_MANAGER));
    return feeds;
}

QWidget* sessionsGalleryPage(std::vector<Session> sessions, std::optional<SessionsAvatarFilter> filter = std::nullopt) {
    // A no-op opener, so that asking for the manual-session dialog from this page opens none.
    Openers::current().addManualSession = [](QWidget*, const std::optional<QString>&) {};
    SessionsGalleryFeeds* feeds = sessionsGalleryFeeds();
    SessionsScreenMobileWeb::Dependencies d;
    d.facts = {.isSuperAdmin = liveSourceOf(feeds->staff),
               .isManager = liveSourceOf(feeds->manager),
               .accountId = {},
               .logError = {}};
    d.avatars = liveSourceOf(feeds->avatars);
    d.modes = liveSourceOf(feeds->modes);
    d.devices = liveSourceOf(feeds->devices);
    d.selectedAvatar = liveSourceOf(feeds->selected);
    d.now = [] { return sessionsGalleryStamp(0); };
    // Calls onSessions before it returns the subscription, which therefore has nothing to cancel.
    // The id, both timestamps and the count are ignored, so the rows are whatever the builder
    // passed, even when the page has a filter.
    d.sessionsTable = [sessions](
                          const std::optional<QString>&, const std::optional<platform::Timestamp>&,
                          const std::optional<platform::Timestamp>&, qint64,
                          SessionsScreenMobileWeb::OnSessions onSessions) -> std::optional<platform::Subscription> {
        onSessions(sessions);
        return platform::Subscription([] {});
    };
    // The table has a clock of its own type. It must give the same instant as d.now, or the table
    // and the page would work from different times.
    d.table.dateTimeNow = [] { return kSessionsGalleryNow; };
    auto* page = new SessionsScreenMobileWeb(std::move(d), filter);
    // The feeds can be parented only now that the page exists. Qt deletes children in the base
    // class destructor, after the page's own members are gone, so the streams are still there
    // while those members are torn down.
    feeds->setParent(page);
    page->setFixedSize(980, 440);
    const std::size_t expected = sessions.size();
    // The table pointer is tested first because the later tests go through it. An empty list has
    // to skip the row test, since a model without rows could not meet it.
    gallery::settle([page, expected] {
        return page->table() && page->table()->engine().shownItems() &&
               (expected == 0 || page->table()->model().rowCount() > 0);
    });
    return page;
}

QWidget* buildSessionsPageGalleryPage() {
    // The last update falls 20 seconds before now (-1500 + 1480), which keeps this unfinished
    // session fresh.
    Session live = sessionsGallerySession(u"live"_s, u"kid"_s, -1500, 1480, 0);
    live.finished = false;
    Session illegal = sessionsGallerySession(u"illegal"_s, u"teen"_s, -2400, 2390, 0);
    illegal.finished = false;
    illegal.illegally = true;
    // Also unfinished, but its last update is 3600 seconds old (-5400 + 1800) against 20 for the
    // live row. Shortening that gap would blur the difference between the two.
    Session offline = sessionsGallerySession(u"offline"_s, u"teen"_s, -5400, 1800, 600);
    offline.finished = false;
    offline.profileId = u"games"_s;
    // The zero length leaves secondsOnline at 0, and the time goes into secondsOffline instead.
    // The tokens are set by hand, 1800 / 300 = 6, because the helper has already worked out 0 from
    // its onPoints argument.
    Session manual = sessionsGallerySession(u"manual"_s, u"kid"_s, -9000, 0, 0);
    manual.deviceId = QString();
    manual.updatedAt = manual.createdAt;
    manual.secondsOffline = 5400;
    manual.secondsOnPoints = 1800;
    manual.timeInTokens = 6;
    manual.info.note = u"Tablet at grandma's"_s;
    Session free = sessionsGallerySession(u"free"_s, u"kid"_s, -12000, 0, 0);
    // A single history entry with a multiplier of 0 is what makes this the free row.
    free.historicalMultipliers = {HistoricalMultiplier{.multiplier = 0}};
    // Stays finished, unlike the illegal row above, so the page shows an illegal session in both
    // states.
    Session finishedIllegal = sessionsGallerySession(u"late"_s, u"kid"_s, -20000, 1200, 1200);
    finishedIllegal.illegally = true;
    std::vector<Session> many;
    // Fills the list to exactly kRowLimit, the case the notice panel is for. Row i starts i + 1
    // minutes before now and lasts 50 seconds, so row 0 runs from 11:59:00 to 11:59:50 and
    // neighbours do not overlap.
    for (int i = 0; i < SessionsScreenMobileWeb::kRowLimit; ++i)
        many.push_back(sessionsGallerySession(u"m%1"_s.arg(i), i % 2 ? u"kid"_s : u"teen"_s, -60 * (i + 1), 50, 10));
    return gallery::page(
        {gallery::section(
             u"Live, illegal, offline, manual and free rows"_s,
             {{u"family"_s, sessionsGalleryPage({live, illegal, offline, manual, free, finishedIllegal})}}),
         gallery::section(u"Row limit"_s, {{u"notice"_s, sessionsGalleryPage(many)}}),
         gallery::section(
             u"Empty, and the per-child tab"_s,
             {{u"empty"_s, sessionsGalleryPage({})},
              {u"child's tab"_s,
               sessionsGalleryPage({manual, free}, SessionsAvatarFilter{.avatarId = u"kid"_s,
                                                                        .type = DataFilterTypeEnum::DATA_GRID})}})});
}

// None: the session never arrives (waiting); an empty optional: it does not exist.
SessionDetailDialog* sessionsGalleryDetail(std::optional<std::optional<Session>> session, bool expand = false) {
    SessionsGalleryFeeds* feeds = sessionsGalleryFeeds();
    SessionDetailDialog::Dependencies d;
    d.avatars = liveSourceOf(feeds->avatars);
    d.modes = liveSourceOf(feeds->modes);
    d.devices = liveSourceOf(feeds->devices);
    d.sessionStream = [session](const QString&,
                                SessionDetailDialog::OnSession onSession) -> std::optional<platform::Subscription> {
        // The outer optional decides whether the callback runs at all; the inner one is what it
        // delivers, and may be empty.
        if (session) onSession(*session);
        return platform::Subscription([] {});
    };
    d.now = [] { return sessionsGalleryStamp(0); };
    auto* dialog = new SessionDetailDialog(u"s"_s, std::move(d));
    feeds->setParent(dialog);
    dialog->setFixedWidth(520);
    gallery::settle();
    // findChildren returns just the panels that exist at this moment, so it runs after settling.
    // It runs before adjustSize so that the height is measured with the panels toggled.
    if (expand)
        for (auto* panel : dialog->findChildren<SwappingExpandablePanel*>()) panel->toggle();
    dialog->adjustSize();
    // Takes the hinted height up to a cap: a hint of 400 stays 400, one of 700 becomes 640.
    dialog->setFixedHeight(std::min(dialog->sizeHint().height(), 640));
    return dialog;
}

QWidget* buildSessionDetailGalleryPage() {
    Session running = sessionsGallerySession(u"s"_s, u"kid"_s, -3000, 2990, 600);
    running.finished = false;
    running.info.note = u"Maths homework"_s;
    Session illegal = sessionsGallerySession(u"s"_s, u"teen"_s, -7200, 1800, 0);
    illegal.illegally = true;
    illegal.illegallyReason = u"Used during **bedtime** without an access pass"_s;
    Session history = sessionsGallerySession(u"s"_s, u"kid"_s, -7200, 5400, 1200);
    // startTime counts seconds from midnight and has to agree with createdAt: 10 * 3600 is 10:00,
    // which is also now - 7200. The later entries pair up in the same way at 10:30 and 11:00, and
    // all three lie inside the session, which runs from 10:00 to 11:30.
    history.historicalMultipliers = {
        HistoricalMultiplier{.startTime = 10 * 3600, .multiplier = 1, .createdAt = sessionsGalleryStamp(-7200)},
        HistoricalMultiplier{.startTime = 10 * 3600 + 1800,
                             .multiplier = 2,
                             .note = u"Games count double"_s,
                             .createdAt = sessionsGalleryStamp(-5400)},
        HistoricalMultiplier{
            .startTime = 11 * 3600, .multiplier = 0.5, .note = u"Reading"_s, .createdAt = sessionsGalleryStamp(-3600)}};
    // A bare std::nullopt becomes an empty outer optional, while std::optional<Session>() becomes
    // a filled outer one that holds no session. Swapping the two would swap the last two panels.
    return gallery::page(
        {gallery::section(u"Running and illegal"_s, {{u"running"_s, sessionsGalleryDetail(running)},
                                                     {u"illegal"_s, sessionsGalleryDetail(illegal)}}),
         gallery::section(u"Multiplier history"_s, {{u"collapsed"_s, sessionsGalleryDetail(history)},
                                                    {u"expanded"_s, sessionsGalleryDetail(history, true)}}),
         gallery::section(u"Waiting and not found"_s,
                          {{u"waiting"_s, sessionsGalleryDetail(std::nullopt)},
                           {u"not found"_s, sessionsGalleryDetail(std::optional<Session>())}})});
}

AddManualSessionDialog* sessionsGalleryManual(bool manager, std::vector<Session> day, bool choose) {
    SessionsGalleryFeeds* feeds = sessionsGalleryFeeds();
    // The role and the selected avatar are added before the dialog is built, so it does not start
    // out with the defaults of the feeds.
    feeds->manager.add(manager);
    // A member adds time for himself: the selected avatar gets the id the dialog is opened for.
    // For a manager the mom stays selected.
    if (!manager) feeds->selected.add(sessionsGalleryAvatar(u"kid"_s, u"Tim"_s, UserType::CHILD));
    AddManualSessionDialog::Dependencies d;
    d.isManager = liveSourceOf(feeds->manager);
    d.modes = liveSourceOf(feeds->modes);
    d.devices = liveSourceOf(feeds->devices);
    d.avatars = liveSourceOf(feeds->avatars);
    d.selectedAvatar = liveSourceOf(feeds->selected);
    d.now = [] { return sessionsGalleryStamp(0); };
    d.fields.now = [] { return kSessionsGalleryNow; };
    // day lives in the lambda, not in the coroutine frame. QCoro starts a task at once and nothing
    // is awaited here, so it is read while the lambda is still being called; a co_await before
    // this read would make the lambda's lifetime matter.
    d.daySessions = [day](QString, platform::Timestamp) -> QCoro::Task<std::vector<Session>> { co_return day; };
    d.newId = [] { return u"gallery-session"_s; };
    auto* dialog = new AddManualSessionDialog(u"kid"_s, std::move(d));
    feeds->setParent(dialog);
    // School is one of the modes linked to the kid, and 5400 seconds is an hour and a half. Both
    // are set before settling, so it covers the work they set off.
    if (choose) {
        dialog->chooseMode(u"school"_s);
        dialog->setDuration(5400);
    }
    dialog->setFixedSize(520, manager ? 820 : 560);
    gallery::settle();
    return dialog;
}

QWidget* buildManualSessionGalleryPage() {
    // Its 3600 seconds equal the allowance the kid gets by default, so the 5400 chosen in the
    // warning panel come on top of a full hour.
    Session used = sessionsGallerySession(u"u"_s, u"kid"_s, -7200, 3600, 0);
    // Carries the same offline figures as the manual row on the sessions page, again with the 6
    // tokens set by hand.
    Session asked = sessionsGallerySession(u"x"_s, u"kid"_s, 0, 0, 0);
    asked.secondsOffline = 5400;
    asked.secondsOnPoints = 1800;
    asked.timeInTokens = 6;
    MobileConfirmDialog* confirmation = AddManualSessionDialog::confirmation(asked);
    confirmation->setFixedWidth(420);
    return gallery::page(
        {gallery::section(u"Parent and member"_s, {{u"parent"_s, sessionsGalleryManual(true, {}, false)},
                                                   {u"member"_s, sessionsGalleryManual(false, {}, true)}}),
         gallery::section(u"Tokens"_s, {{u"warning"_s, sessionsGalleryManual(true, {used}, true)},
                                        {u"confirmation"_s, confirmation}})});
}

}  // namespace

KESTROVA_GALLERY_PAGE(sessions_page, buildSessionsPageGalleryPage)
KESTROVA_GALLERY_PAGE(session_detail, buildSessionDetailGalleryPage)
KESTROVA_GALLERY_PAGE(manual_session, buildManualSessionGalleryPage)
