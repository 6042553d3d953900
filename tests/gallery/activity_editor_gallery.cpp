/*
 * Builds three gallery pages, for the activity editor, the delete question and the template
 * editor, over one small family and one fixed moment. Each page builder prepares its data, by
 * altering copies of a shared sample activity or filling in a template, and passes it to the
 * dialog's framed factory. Live values come from sources that answer a subscriber at once with a
 * single value. The frames get a fixed size before they are placed on the page, and the macros at
 * the end tie each builder to a page name.
 */
#include "app/dialogs/activity/activity_dialog.h"
#include "app/dialogs/activity/delete_scheduled_activity_dialog.h"
#include "app/dialogs/activity/template_dialog.h"
#include "app/widget/dialogs/basic_dialog_head.h"
#include "app/widget/dialogs/basic_dialog_headless.h"
#include "tests/gallery/gallery_registry.h"

#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

// Serves both as the dialogs' clock and as the base of the calendars, so schedule and clock agree.
// The daily sample ends 30 days on, at 09:30 UTC on 17 January 2027; moving this date also means
// changing the one-off date string in the delete page.
const QDateTime kActivityEditorGalleryNow(QDate(2026, 12, 18), QTime(9, 30), QTimeZone::utc());

// The value is captured by copy, so the source stays valid after the caller's argument is gone.
// Each subscriber hears it before its subscribe call returns, and the optional it receives is
// filled, even when the value itself is an empty vector.
template <typename T>
LiveSource<T> activityEditorGalleryValue(T value) {
    return [value](std::function<void(const std::optional<T>&)> listener) {
        listener(value);
        return platform::Subscription();
    };
}

Avatar activityEditorGalleryMember(const QString& id, const QString& name, UserType type) {
    Avatar avatar;
    avatar.id = id;
    avatar.name = name;
    avatar.userType = type;
    return avatar;
}

// Order matters: the delete page takes Mia by index 1. The sample activities refer to the same
// people as avat_mia and avat_leo, so an id changed here has to be changed there too.
std::vector<Avatar> activityEditorGalleryFamily() {
    return {activityEditorGalleryMember(u"mom"_s, u"Mom"_s, UserType::ACCOUNT_MANAGER),
            activityEditorGalleryMember(u"mia"_s, u"Mia"_s, UserType::TRUSTED_CHILD),
            activityEditorGalleryMember(u"leo"_s, u"Leo"_s, UserType::CHILD)};
}

// The manager flag and the viewer are set independently: the flag only feeds isManager, while the
// viewer id picks the acting avatar. Callers must keep them consistent, as in true with mom or
// false with leo. The rule is what loadRule will answer, and leaving it out means no rule.
ActivityDialog::Dependencies activityEditorGalleryDependencies(bool manager, const QString& viewer,
                                                               std::optional<ModeRule> rule = std::nullopt) {
    Profile games;
    games.id = u"m2"_s;
    games.name = u"Games"_s;
    std::optional<Avatar> acting;
    // The family vector is a temporary that lives only as long as the loop, so the match is copied
    // into acting instead of being pointed at.
    for (const Avatar& member : activityEditorGalleryFamily())
        if (member.id == viewer) acting = member;
    ActivityDialog::Dependencies dependencies;
    dependencies.facts = {.isSuperAdmin = activityEditorGalleryValue(false),
                          .isManager = activityEditorGalleryValue(manager),
                          .accountId = activityEditorGalleryValue(u"fam"_s),
                          .logError = {}};
    dependencies.templates = activityEditorGalleryValue(std::vector<ActivityTemplate>{});
    dependencies.avatars = activityEditorGalleryValue(activityEditorGalleryFamily());
    dependencies.modes = activityEditorGalleryValue(std::vector<Profile>{games});
    dependencies.bonuses = activityEditorGalleryValue(std::vector<Bonus>{});
    // A viewer id that matches no member leaves selectedAvatar as it was default-constructed.
    if (acting) dependencies.selectedAvatar = activityEditorGalleryValue(*acting);
    dependencies.now = [] { return kActivityEditorGalleryNow; };
    // The requested id is ignored, so any id gets the same rule. The capture lives in the lambda
    // object and not in the coroutine frame; it is read here without a suspension, and a co_await
    // added before the read would require the lambda to outlive the task.
    dependencies.loadRule = [rule](std::optional<QString>) -> QCoro::Task<std::optional<ModeRule>> { co_return rule; };
    // Completes at once with no schedule and opens no window, so asking to edit the schedule from
    // a gallery frame brings back nothing new.
    dependencies.editSchedule = [](QWidget*, const Activity&, const std::optional<ModeRule>&)
        -> QCoro::Task<std::optional<ActivityDialog::Schedule>> { co_return std::nullopt; };
    return dependencies;
}

// Returns a separate object on each call, so a page can change its copy without touching another
// frame. The id is left unset; callers that want a stored activity must assign one.
Activity activityEditorGalleryActivity() {
    Activity activity;
    activity.instance.name = u"Empty the dishwasher"_s;
    activity.instance.description = u"Plates in the **top** cupboard, cutlery in the drawer."_s;
    activity.instance.checklist = {ChecklistItem(u"Plates"_s, std::nullopt), ChecklistItem(u"Cups"_s, std::nullopt)};
    activity.belongSmartIds = {u"avat_mia"_s};
    activity.reward = ActivityReward(0, 1, 0, 5);
    activity.tags = {u"chore"_s, u"kitchen"_s};
    Calendar daily =
        Calendar::instance(RecurrenceType::DAILY, platform::Timestamp::fromDateTime(kActivityEditorGalleryNow));
    daily.endDate = platform::Timestamp::fromDateTime(kActivityEditorGalleryNow.addDays(30));
    activity.calendars = {daily};
    // Bounds are in seconds from midnight: 18 * 3600 = 64800 is 18:00 and 24 * 3600 = 86400 is the
    // end of the day.
    activity.timeSlot = CalendarTimeSlot(std::nullopt, 18 * 3600, 24 * 3600);
    activity.createdBy = u"mom"_s;
    return activity;
}

QWidget* activityEditorGalleryFramed(QWidget* frame) {
    frame->setFixedSize(620, 860);
    return frame;
}

QWidget* buildActivityEditorGalleryPage() {
    // The id equals the consequencesModeRuleId given to the stored activity below, so the activity
    // and the rule that loadRule returns belong together. Only this first frame is given a rule.
    ModeRule rule = ModeRule::restrictedInstance(u"r1"_s);
    rule.modes = {u"ALL"_s};
    Activity stored = activityEditorGalleryActivity();
    stored.id = u"a1"_s;
    stored.consequencesModeRuleId = u"r1"_s;
    auto* manager = ActivityDialog::framed(activityEditorGalleryDependencies(true, u"mom"_s, rule), stored);

    // Stays without an id and loses both calendar and time slot, which leaves a new, unscheduled
    // activity for two children.
    Activity fresh = activityEditorGalleryActivity();
    fresh.calendars.clear();
    fresh.timeSlot.reset();
    fresh.belongSmartIds = {u"avat_mia"_s, u"avat_leo"_s};
    auto* newOne = ActivityDialog::framed(activityEditorGalleryDependencies(true, u"mom"_s), fresh);

    // Keeps the sample's single assignee, Mia, while Leo is the viewer without manager rights, so
    // he is neither manager nor owner here.
    Activity theirs = activityEditorGalleryActivity();
    theirs.id = u"a2"_s;
    auto* child = ActivityDialog::framed(activityEditorGalleryDependencies(false, u"leo"_s), theirs);

    Activity approved = activityEditorGalleryActivity();
    approved.id = u"a3"_s;
    approved.calendars.clear();
    approved.status = ActivityStatusEnum::approved;
    // A count above one is what gives the repetitions something to show in this frame.
    approved.instance.multiply = 2;
    auto* done = ActivityDialog::framed(activityEditorGalleryDependencies(true, u"mom"_s), approved);
    return gallery::page({
        gallery::section(
            u"Activity editor"_s,
            {{u"manager, stored daily activity blocking all modes"_s, activityEditorGalleryFramed(manager)},
             {u"manager, new for two children"_s, activityEditorGalleryFramed(newOne)},
             {u"another child: read-only, manager sections absent"_s, activityEditorGalleryFramed(child)},
             {u"approved: Cancel only, repetitions shown"_s, activityEditorGalleryFramed(done)}}),
    });
}

QWidget* buildDeleteScheduledGalleryPage() {
    Activity parent = activityEditorGalleryActivity();
    parent.id = u"p1"_s;
    parent.belongSmartIds = {u"avat_mia"_s, u"avat_leo"_s};
    // Copied only after the parent has its id and both children, so the occurrence shares them;
    // parentScheduleId then points back to p1, the parent's own id.
    Activity occurrence = parent;
    occurrence.parentScheduleId = u"p1"_s;
    const Avatar mia = activityEditorGalleryFamily()[1];
    auto* three = DeleteScheduledActivityDialog::framed({}, occurrence, parent, mia);
    // Also copied from the parent, so it keeps id p1 and the same occurrence still refers to it.
    // Both frames receive that occurrence and Mia; only the parent's children and calendars
    // differ, and that alone separates the three options from the plain question.
    Activity oneOff = parent;
    oneOff.belongSmartIds = {u"avat_mia"_s};
    Calendar once =
        Calendar::instance(RecurrenceType::ONE_OFF, platform::Timestamp::fromDateTime(kActivityEditorGalleryNow));
    // Day, month, year: the same day as the fixed gallery moment, 18 December 2026.
    once.recurrenceList = {u"18-12-2026"_s};
    oneOff.calendars = {once};
    auto* message = DeleteScheduledActivityDialog::framed({}, occurrence, oneOff, mia);
    for (QWidget* frame : std::initializer_list<QWidget*>{three, message}) frame->setFixedSize(520, 300);
    return gallery::page({
        gallery::section(u"Delete scheduled activity"_s, {{u"daily, two children: three options"_s, three},
                                                          {u"one-off of one child: the question only"_s, message}}),
    });
}

// The viewer is fixed as a manager here, unlike in the activity editor, so both template frames
// differ only by the item they are given.
TemplateDialog::Dependencies templateEditorGalleryDependencies() {
    TemplateDialog::Dependencies dependencies;
    dependencies.facts = {.isSuperAdmin = activityEditorGalleryValue(false),
                          .isManager = activityEditorGalleryValue(true),
                          .accountId = activityEditorGalleryValue(u"fam"_s),
                          .logError = {}};
    dependencies.templates = activityEditorGalleryValue(std::vector<ActivityTemplate>{});
    dependencies.avatars = activityEditorGalleryValue(activityEditorGalleryFamily());
    dependencies.now = [] { return kActivityEditorGalleryNow; };
    return dependencies;
}

QWidget* buildTemplateEditorGalleryPage() {
    // A default-constructed template has no stored id, in contrast to t1 below, which is what sets
    // the new item apart from the stored one.
    auto* fresh = TemplateDialog::framed(templateEditorGalleryDependencies(), ActivityTemplate());
    ActivityTemplate item;
    item.id = u"t1"_s;
    item.templateContent.name = u"Water the plants"_s;
    item.templateContent.description = u"Every pot on the balcony."_s;
    item.templateContent.checklist = {ChecklistItem(u"Balcony"_s, std::nullopt)};
    item.linkedSmartIds = {u"avat_mia"_s, u"avat_leo"_s};
    item.reward = ActivityReward(0, 0, 0, 3);
    item.tags = {u"garden"_s};
    // Built from the fixed moment, which is a Friday, so the first weekend day is the day after
    // it.
    item.calendars = {
        Calendar::instance(RecurrenceType::WEEKEND, platform::Timestamp::fromDateTime(kActivityEditorGalleryNow))};
    auto* stored = TemplateDialog::framed(templateEditorGalleryDependencies(), item);
    for (QWidget* frame : std::initializer_list<QWidget*>{fresh, stored}) frame->setFixedSize(620, 820);
    return gallery::page({
        gallery::section(u"Template editor"_s, {{u"new item"_s, fresh}, {u"stored item with its actions"_s, stored}}),
    });
}

}  // namespace

// Registration has to stay in this source file, because the builders sit in an unnamed namespace
// and can't be named from elsewhere.
KESTROVA_GALLERY_PAGE(activity_editor, buildActivityEditorGalleryPage)
KESTROVA_GALLERY_PAGE(delete_scheduled_activity, buildDeleteScheduledGalleryPage)
KESTROVA_GALLERY_PAGE(template_editor, buildTemplateEditorGalleryPage)
