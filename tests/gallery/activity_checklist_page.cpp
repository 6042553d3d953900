/*
 * Shows the checklist dialog in three states over one three-item checklist: editable for a
 * manager, read-only for a child, and approved. The manager flag and the approval status are all
 * that differ between them. Both live sources the dialog is given call its listener once, during
 * the subscribe call, and send nothing later.
 */
#include "app/dialogs/activity/manage_activity_checklist_dialog.h"
#include "tests/gallery/gallery_registry.h"

using namespace Qt::StringLiterals;

namespace {

QWidget* checklistGalleryDialog(bool manager, bool approved) {
    ActivityFields fields;
    fields.id = u"gallery"_s;
    fields.createdBy = u"mum"_s;
    if (approved) fields.status = ActivityStatusEnum::approved;
    // The marks cover each value of the optional: true, false and nullopt, so an unanswered item
    // stays distinct from a refused one.
    fields.instance.checklist = {ChecklistItem(u"Make the bed"_s, true), ChecklistItem(u"Open the window"_s, false),
                                 ChecklistItem(u"Fold the pyjamas"_s, std::nullopt)};
    ManageActivityChecklistDialog::Dependencies dependencies{
        .facts = {.isSuperAdmin = {},
                  .isManager =
                      [manager](std::function<void(const std::optional<bool>&)> listener) {
                          // Runs before the subscribe call returns, so a listener must be usable
                          // by then; the default Subscription has no registration behind it.
                          listener(manager);
                          return platform::Subscription();
                      },
                  .accountId = {},
                  .logError = {}},
        .selectedAvatar =
            [](std::function<void(const std::optional<Avatar>&)> listener) {
                listener(Avatar(AvatarFields{.id = u"kid"_s}));
                return platform::Subscription();
            },
        .now = [] { return QDateTime(QDate(2024, 3, 1), QTime(12, 0), QTimeZone::utc()); },
    };
    auto* dialog = new ManageActivityChecklistDialog(std::move(dependencies), Activity(fields));
    dialog->setFixedSize(560, 420);
    return dialog;
}

QWidget* buildActivityChecklistGalleryPage() {
    return gallery::page(
        {gallery::section(u"Checklist"_s, {{u"editable (parent)"_s, checklistGalleryDialog(true, false)},
                                           {u"read-only (child, marks only)"_s, checklistGalleryDialog(false, false)}}),
         gallery::section({}, {{u"approved"_s, checklistGalleryDialog(true, true)}})});
}

}  // namespace

KESTROVA_GALLERY_PAGE(activity_checklist, buildActivityChecklistGalleryPage)
