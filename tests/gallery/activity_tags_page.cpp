/*
 * Shows the activity tags dialog twice on one gallery page, editable and read-only, giving both
 * the same tags, a manager fact that is true at once and a fixed list of suggestions.
 */
#include "app/dialogs/activity/manage_activity_tags_dialog.h"
#include "tests/gallery/gallery_registry.h"

using namespace Qt::StringLiterals;

namespace {

QWidget* tagsGalleryDialog(bool approved) {
    ActivityFields fields;
    fields.id = u"gallery"_s;
    fields.tags = {u"chore"_s, u"garden"_s, u"Weekend"_s};
    // The status is the one difference between the two dialogs; without approval the default
    // status stands.
    if (approved) fields.status = ActivityStatusEnum::approved;
    ManageActivityTagsDialog::Dependencies dependencies{
        .facts = {.isSuperAdmin = {},
                  .isManager =
                      [](std::function<void(const std::optional<bool>&)> listener) {
                          listener(true);
                          return platform::Subscription();
                      },
                  .accountId = {},
                  .logError = {}},
        .selectedAvatar = {},
        .suggestionTags = []() -> QCoro::Task<QStringList> {
            // Two of the four suggestions, chore and garden, are already tags of the activity, so
            // the overlap is part of the case.
            co_return QStringList{u"chore"_s, u"housework"_s, u"health"_s, u"garden"_s};
        },
    };
    auto* dialog = new ManageActivityTagsDialog(std::move(dependencies), Activity(fields));
    dialog->setFixedSize(560, 300);
    return dialog;
}

QWidget* buildActivityTagsGalleryPage() {
    return gallery::page({gallery::section(
        u"Tags"_s, {{u"editable"_s, tagsGalleryDialog(false)}, {u"read-only (approved)"_s, tagsGalleryDialog(true)}})});
}

}  // namespace

KESTROVA_GALLERY_PAGE(activity_tags, buildActivityTagsGalleryPage)
