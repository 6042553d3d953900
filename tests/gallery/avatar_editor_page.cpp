/*
 * Builds a gallery page with the avatar editor in its inline and popup forms. The members shown
 * differ only in their picture, and the editors share one kind of upload source, whose upload
 * stays pending. This lets the page hold the uploading state still: an editor is built first, then
 * its grid is told to pick an image, and it goes on waiting while the page is drawn.
 */
#include "app/constants/avatar_palette.h"
#include "app/widget/user_card/edit_avatar_image_widget.h"
#include "platform/core/callback_awaiter.h"
#include "tests/gallery/gallery_registry.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Passing no picture leaves the image unset, and the member then has only a name and a background
// colour. The palette must hold at least nine colours, since index 8 is read.
Avatar avatarEditorGalleryMember(std::optional<QString> img) {
    AvatarFields fields;
    fields.id = u"ann"_s;
    fields.name = u"Ann Lee"_s;
    fields.img = std::move(img);
    fields.bgColor = AvatarPalette::colors().at(8);
    return Avatar(fields);
}

// An upload that never ends, so the uploading state stays on the page.
AvatarEditGrid::Dependencies avatarEditorGalleryUploads() {
    // There are two stages. Picking succeeds at once and returns a callable; the upload begins
    // only when that callable is run. It then waits for a callback that the empty lambda drops, so
    // the line after the wait is not reached.
    return {.pickImage = [](QString) -> QCoro::Task<std::optional<AvatarEditGrid::Upload>> {
        AvatarEditGrid::Upload upload = []() -> QCoro::Task<platform::Expected<QString>> {
            // The page is drawn while it waits; it never ends.
            QString url = co_await platform::awaitCallback<QString>([](std::function<void(QString)>) {});
            co_return url;
        };
        co_return upload;
    }};
}

QWidget* avatarEditorGalleryInline(std::optional<QString> img, bool uploading) {
    // The save handler is a coroutine that finishes at once without storing anything.
    auto* editor = new EditAvatarImageWidget(
        avatarEditorGalleryMember(std::move(img)), AvatarImageEditViewType::INLINE,
        [](Avatar) -> QCoro::Task<void> { co_return; }, avatarEditorGalleryUploads());
    editor->setFixedWidth(520);
    // Must follow construction, because the editor's own grid is what starts the pick.
    if (uploading) editor->grid()->pickImage();
    return editor;
}

QWidget* buildAvatarEditorGalleryPage() {
    auto* panel = new AvatarEditPanel(avatarEditorGalleryMember(u"_CAU_012.png"_s), avatarEditorGalleryUploads(), {});
    panel->setFixedSize(620, 640);
    return gallery::page({gallery::section(u"Avatar editor, inline"_s,
                                           {{u"custom picture (not reachable here)"_s,
                                             avatarEditorGalleryInline(u"https://127.0.0.1:1/avatar/ann.png"_s, false)},
                                            {u"uploading"_s, avatarEditorGalleryInline(std::nullopt, true)}}),
                          gallery::section(u"Avatar editor, popup"_s,
                                           {{u"the member with its pencil"_s,
                                             new EditAvatarImageWidget(avatarEditorGalleryMember(u"_CAU_004.png"_s),
                                                                       AvatarImageEditViewType::POPUP, {},
                                                                       avatarEditorGalleryUploads())},
                                            {u"the panel"_s, panel}})});
}

}  // namespace

KESTROVA_GALLERY_PAGE(avatar_editor, buildAvatarEditorGalleryPage)
