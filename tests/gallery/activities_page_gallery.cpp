/*
 * Shows the activities page on today's agenda in five variants: for a manager, for another adult,
 * with a status preset, with one child chosen, and empty. Each variant is a separate page that
 * follows streams in one shared state object, so they differ only in the activity stream, the
 * manager flag and the opening arguments. Sections for the completed and scheduled tabs come from
 * a shared helper. Pages are handed over once their table has finished filling.
 */
#include "app/routing/openers.h"
#include "app/ui/activities/activities_screen_mobile_web.h"
#include "app/utils/value_stream_controller.h"
#include "tests/gallery/activity_tabs_gallery_sections.h"
#include "tests/gallery/gallery_registry.h"

#include <QCoreApplication>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

// The rows' times are counted from this instant, so their ages stay the same on every run.
const QDateTime kActivitiesGalleryNow(QDate(2026, 12, 17), QTime(17, 0), QTimeZone::utc());

Avatar activitiesGalleryMember(const QString& id, const QString& name, UserType type) {
    return Avatar().copyWith({.id = id, .groupId = u"g"_s, .name = name, .userId = u"u-"_s + id, .userType = type});
}

// Builds one agenda row and derives its time stamps from the status, so a row cannot be given a
// status without the matching date. The id comes from the name, so names must differ within a
// list.
Activity activitiesGalleryRow(const QString& name, ActivityStatusEnum status, const QStringList& avatarIds,
                              qint64 tokens, qint64 gems, const QStringList& tags = {}, bool scheduled = false,
                              std::optional<qint64> slotEnd = std::nullopt) {
    ActivityFields fields;
    fields.id = u"gallery-"_s + name;
    fields.instance.name = name;
    fields.status = status;
    for (const QString& id : avatarIds) fields.belongSmartIds.append(u"avat_"_s + id);
    // Gems go second and tokens fourth, the other way round from the parameters.
    fields.reward = ActivityReward(0, double(gems), 0, double(tokens));
    fields.tags = tags;
    // Three hours before the gallery's 17:00, so 14:00 UTC. The same moment also serves as the
    // completion or rejection time.
    const platform::Timestamp created{kActivitiesGalleryNow.toSecsSinceEpoch() - 3 * 3600, 0};
    fields.createdAt = created;
    if (status == ActivityStatusEnum::approval_required) fields.completedAt = created;
    if (status == ActivityStatusEnum::rejected) fields.rejectedAt = created;
    // Only the schedule's id is set; no schedule object stands behind it.
    if (scheduled) fields.parentScheduleId = u"schedule"_s;
    // The slot starts at 0 and ends at the given second of the day: 19 * 3600 is 19:00, two hours
    // after the gallery's time.
    if (slotEnd) fields.timeSlot = CalendarTimeSlot(std::nullopt, 0, *slotEnd);
    return Activity(std::move(fields));
}

// The live values the gallery's pages follow, kept for the life of the process.
struct ActivitiesGalleryState {
    ValueStreamController<Account> account{Account()};
    ValueStreamController<std::vector<Avatar>> avatars{
        std::vector<Avatar>{activitiesGalleryMember(u"mom"_s, u"Mom"_s, UserType::ACCOUNT_MANAGER),
                            activitiesGalleryMember(u"k1"_s, u"Mia"_s, UserType::CHILD),
                            activitiesGalleryMember(u"k2"_s, u"Leo"_s, UserType::CHILD),
                            activitiesGalleryMember(u"k3"_s, u"Ava"_s, UserType::TRUSTED_CHILD)}};
    ValueStreamController<std::vector<Activity>> open{std::vector<Activity>{
        activitiesGalleryRow(u"Empty the dishwasher"_s, ActivityStatusEnum::approval_required, {u"k1"_s}, 5, 1,
                             {u"kitchen"_s}),
        activitiesGalleryRow(u"Practise the piano"_s, ActivityStatusEnum::rejected, {u"k2"_s}, 10, 0, {}, true),
        activitiesGalleryRow(u"Homework"_s, ActivityStatusEnum::due, {u"k2"_s, u"k3"_s}, 8, 2, {u"school"_s}, true,
                             19 * 3600),
        activitiesGalleryRow(u"Tidy the room"_s, ActivityStatusEnum::in_progress, {u"k3"_s}, 3, 0),
        activitiesGalleryRow(u"Walk the dog"_s, ActivityStatusEnum::nearly_done, {u"k1"_s}, 4, 1)}};
    ValueStreamController<std::vector<Activity>> none{std::vector<Activity>{}};
};

ActivitiesGalleryState& activitiesGalleryState() {
    // Kept on the heap and never freed, so pages can still follow the streams while the process
    // shuts down.
    static auto* state = new ActivitiesGalleryState;
    return *state;
}

// Builds a page of its own for each call. The stream is taken by reference and stays followed, so
// it must outlive the page, as those in the shared state do.
QWidget* activitiesGalleryPage(ValueStreamController<std::vector<Activity>>& activities, bool manager,
                               ActivitiesScreenArguments arguments = {}) {
    ActivitiesGalleryState& state = activitiesGalleryState();
    // The row buttons and the add button show once their targets exist.
    Openers::current().createActivity = [](QWidget*, const std::optional<QString>&) {};
    // Returning no activity means that nothing was chosen, so pressing the button changes nothing.
    Openers::current().chooseBonuses = [](QWidget*, const Activity&, bool) -> QCoro::Task<std::optional<Activity>> {
        co_return std::nullopt;
    };
    ActivitiesScreenMobileWeb::Dependencies d;
    d.account = liveSourceOf(state.account);
    d.avatars = liveSourceOf(state.avatars);
    // The first member, Mom, counts as the selected one. The stream must hold a list with at least
    // one member, since the value is used unchecked.
    d.selectedAvatar = [] { return std::optional<Avatar>(activitiesGalleryState().avatars.currentValue()->front()); };
    // The flag is captured by copy because the page calls this after the function has returned.
    d.isManager = [manager] { return manager; };
    d.agenda.activities = liveSourceOf(activities);
    // The agenda has its own dependencies, so the members are passed a second time; the same
    // stream keeps both in step.
    d.agenda.avatars = liveSourceOf(state.avatars);
    d.agenda.table = {.dateTimeNow = [] { return kActivitiesGalleryNow; }};
    auto* page = new ActivitiesScreenMobileWeb(std::move(d), std::move(arguments));
    page->setFixedSize(1180, 520);
    // A page without an agenda is returned as it is. Otherwise events are handled until the table
    // has neither a pass nor a fill in progress.
    if (TodayActivitiesTable* agenda = page->agenda())
        while (agenda->table().engine().isPassRunning() || agenda->table().model().isFilling())
            QCoreApplication::processEvents();
    return page;
}

QWidget* buildActivitiesPageGalleryPage() {
    ActivitiesGalleryState& state = activitiesGalleryState();
    ActivitiesScreenArguments waiting;
    waiting.defaultStatusFilter = std::vector<ActivityStatusEnum>{ActivityStatusEnum::approval_required};
    ActivitiesScreenArguments leo;
    // The filter takes the plain member id, while rows store the prefixed one. k2 is Leo, who has
    // the piano and homework rows.
    leo.avatarFilter = ActivitiesScreenArguments::AvatarFilter{.avatarId = u"k2"_s};
    return gallery::page({
        gallery::section(u"Today's agenda"_s,
                         {{u"manager, every status"_s, activitiesGalleryPage(state.open, true)},
                          {u"another adult: three tabs, no approve"_s, activitiesGalleryPage(state.open, false)},
                          {u"waiting for approval preset"_s, activitiesGalleryPage(state.open, true, waiting)},
                          {u"one child chosen (a reminder)"_s, activitiesGalleryPage(state.open, true, leo)},
                          {u"empty"_s, activitiesGalleryPage(state.none, true)}}),
        activityTabsGalleryCompletedSection(),
        activityTabsGalleryScheduledSection(),
    });
}

}  // namespace

KESTROVA_GALLERY_PAGE(activities_page, buildActivitiesPageGalleryPage)
