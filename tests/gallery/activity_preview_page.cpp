/*
 * Shows the activity preview as a parent or a child sees it, with the activity waiting for
 * approval, complete or still to do. One function builds each dialog from a manager flag and a
 * status, and derives the viewer, the assignees and the timestamps from those two, so the frames
 * stay consistent. The data reaches the dialog through sources that deliver one value on
 * subscribing, and the clock is fixed.
 */
#include "app/dialogs/activity/mobile_preview_activity.h"
#include "tests/gallery/gallery_registry.h"

#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

// Holds its own copy of the value, so locals such as the family list may go out of scope once the
// dialog is built.
template <typename T>
LiveSource<T> previewGallerySource(T value) {
    return [value](std::function<void(const std::optional<T>&)> listener) {
        listener(value);
        return platform::Subscription();
    };
}

QDateTime previewGalleryNow() { return QDateTime(QDate(2024, 3, 1), QTime(12, 0), QTimeZone::utc()); }

Avatar previewGalleryAvatar(const QString& id, const QString& name, UserType type) {
    AvatarFields fields;
    fields.id = id;
    fields.name = name;
    Avatar avatar(fields);
    avatar.userType = type;
    return avatar;
}

// The manager flag decides three things together: the isManager fact, the acting avatar and the
// assignees. True gives Mum looking at an activity for Mia and Leo; false gives Mia looking at one
// for herself alone.
QWidget* previewGalleryDialog(bool manager, ActivityStatusEnum status) {
    // The order is relied on below: index 0 must be the parent and index 1 the child who acts.
    const std::vector<Avatar> family{previewGalleryAvatar(u"mum"_s, u"Mum"_s, UserType::ACCOUNT_MANAGER),
                                     previewGalleryAvatar(u"mia"_s, u"Mia"_s, UserType::CHILD),
                                     previewGalleryAvatar(u"leo"_s, u"Leo"_s, UserType::CHILD)};
    Bonus early;
    early.id = u"early"_s;
    early.name = u"Early bird"_s;
    // One multiplier raises and the other lowers, so a single bonus brings both signs into the
    // preview.
    early.multiplierTokens = 50;
    early.multiplierGems = -20;

    ActivityFields fields;
    fields.id = u"gallery"_s;
    fields.createdBy = u"mum"_s;
    fields.status = status;
    fields.instance.name = u"Tidy your room"_s;
    fields.instance.description = u"Toys in the box, books on the **shelf**."_s;
    fields.instance.checklist = {ChecklistItem(u"Make the bed"_s, true), ChecklistItem(u"Open the window"_s, false),
                                 ChecklistItem(u"Fold the pyjamas"_s, std::nullopt)};
    fields.reward = ActivityReward(0, 4, 0, 20);
    fields.belongSmartIds = manager ? QStringList{u"avat_mia"_s, u"avat_leo"_s} : QStringList{u"avat_mia"_s};
    // The key has to equal the id of the bonus above, since that is the only link between the
    // activity and the bonus list.
    fields.applyBonuses = platform::ValueMap{{u"early"_s, platform::Value(true)}};
    fields.tags = {u"chore"_s, u"housework"_s};
    const platform::Timestamp hourAgo = platform::Timestamp::fromDateTime(previewGalleryNow().addSecs(-3600));
    fields.createdAt = hourAgo;
    // Timestamps follow the status. Waiting for approval sets completion at 11:00; approved adds
    // approval at 12:00, the fixed present; due sets neither. A new status needs its own decision
    // here, or it will show up without either time.
    if (status == ActivityStatusEnum::approval_required || status == ActivityStatusEnum::approved)
        fields.completedAt = hourAgo;
    if (status == ActivityStatusEnum::approved)
        fields.approvedAt = platform::Timestamp::fromDateTime(previewGalleryNow());
    Reminder reminder;
    reminder.title = u"17:00"_s;
    fields.reminders = {reminder};

    MobilePreviewActivity::Dependencies dependencies{
        .facts = {.isSuperAdmin = {}, .isManager = previewGallerySource(manager), .accountId = {}, .logError = {}},
        .bonuses = previewGallerySource(std::vector<Bonus>{early}),
        .avatars = previewGallerySource(family),
        .selectedAvatar = previewGallerySource(manager ? family[0] : family[1]),
        .now = [] { return previewGalleryNow(); },
        .canReadActivities = [] { return true; },
        .editActivity = [](QWidget*, const Activity&) -> QCoro::Task<bool> { co_return false; },
    };
    // The sources move into the dialog, so the local dependencies must not be used after this.
    auto* dialog = new MobilePreviewActivity(std::move(dependencies), {.activity = Activity(fields)});
    dialog->setFixedSize(600, 760);
    return dialog;
}

QWidget* buildActivityPreviewGalleryPage() {
    return gallery::page(
        {gallery::section(
             u"Activity preview"_s,
             {{u"parent, waiting for approval"_s, previewGalleryDialog(true, ActivityStatusEnum::approval_required)},
              {u"child, waiting for approval"_s, previewGalleryDialog(false, ActivityStatusEnum::approval_required)}}),
         gallery::section({}, {{u"child, complete"_s, previewGalleryDialog(false, ActivityStatusEnum::approved)},
                               {u"child, to do"_s, previewGalleryDialog(false, ActivityStatusEnum::due)}})});
}

}  // namespace

KESTROVA_GALLERY_PAGE(activity_preview, buildActivityPreviewGalleryPage)
