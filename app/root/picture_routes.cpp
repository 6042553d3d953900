/*
 * Connects the avatar editor, the image picker and the media view to the upload, gallery and
 * translation services, and puts them into the opener registry. Picking a file is shared by both
 * picture flows: the avatar flow hands back an upload to be started later, the gallery flow starts
 * the upload at once and hands back its address. Gallery upload failures come separately, through
 * a listener. The callbacks keep plain pointers to services, so the container must outlive the
 * widgets that use them.
 */
#include "app/root/picture_routes.h"

#include "app/constants/confirmation.h"
#include "app/main/globals_provider.h"
#include "app/root/screen_routes.h"
#include "app/routing/openers.h"
#include "app/services/image_gallery_service.h"
#include "app/services/image_upload_utils.h"
#include "app/services/log_service.h"
#include "app/services/stemmer_service.h"
#include "app/services/time_service.h"
#include "app/services/translate_service.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "platform/core/error_codes.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// The chosen file, none when nothing was chosen; a picker failure is logged.
QCoro::Task<std::optional<PlatformFile>> pickPictureFile(ImageUploadUtils* uploads) {
    // The answer has two layers: the outer one tells whether the picker worked, the inner one
    // whether a file was chosen. Callers see the same empty result for a failure and for no
    // choice; only the failure leaves a log entry.
    auto picking = uploads->showFilePickerPopUp(ImageUploadUtils::extImages());
    auto picked = co_await std::move(picking);
    if (!picked) {
        LogService::instance().error(u"Choosing a picture failed: "_s + picked.error().message);
        co_return std::nullopt;
    }
    std::optional<PlatformFile> file = *picked;
    co_return file;
}

// Uploads nothing itself. It returns a closure that starts the upload when called, holding its own
// copies of the file and member id because this coroutine's locals are gone by then.
QCoro::Task<std::optional<AvatarEditGrid::Upload>> pickAvatarPicture(ImageUploadUtils* uploads, QString memberId) {
    auto picking = pickPictureFile(uploads);
    const std::optional<PlatformFile> file = co_await std::move(picking);
    if (!file) co_return std::nullopt;
    AvatarEditGrid::Upload upload = [uploads, chosen = *file, memberId] {
        return uploads->uploadAvatar(chosen, memberId);
    };
    co_return upload;
}

// Has three outcomes: an error for a refused file, a success holding an empty optional when
// nothing was chosen, and a success holding the picture's address. A caller has to test both
// layers before using the address.
QCoro::Task<platform::Expected<std::optional<QString>>> pickGalleryPicture(ImageUploadUtils* uploads, QString name) {
    auto picking = pickPictureFile(uploads);
    const std::optional<PlatformFile> file = co_await std::move(picking);
    if (!file) co_return std::optional<QString>();
    // The address is handed out before the bytes are read: a file over the limit is refused now.
    const QFileInfo info(file->path);
    // A path that is not an existing regular file is refused with the same error as one that is
    // too big. The limit itself is allowed: with a limit of 1000 bytes, 1000 pass and 1001 are
    // refused.
    if (!info.isFile() || info.size() > uploads->maxFileBytes())
        co_return platform::Error{QString(platform::errc::kSizeExceeded), u"The picture cannot be uploaded"_s};
    co_return std::optional<QString>(uploads->uploadActivityImageAsync(*file, name));
}

QCoro::Task<std::optional<QString>> translateForPicker(TranslateService* translate, QString text) {
    auto translating = translate->translate(text);
    std::optional<QString> english = co_await std::move(translating);
    co_return english;
}

QCoro::Task<bool> confirmPictureDelete(QWidget* from) {
    MobileConfirmDialog::Options options;
    options.title = ConfirmationTitle::IMAGE();
    options.message = ConfirmationMessage::IMAGE();
    options.submitType = ConfirmDialogSubmitType::DELETE;
    auto confirming = MobileConfirmDialog::showConfirmDialog(from, new MobileConfirmDialog(std::move(options)), {});
    const bool confirmed = co_await std::move(confirming);
    co_return confirmed;
}

}  // namespace

EditAvatarImageWidget::Dependencies PictureRoutes::editAvatarImage(GlobalsProvider& container) {
    ImageUploadUtils* uploads = &container.imageUploadUtils();
    return {.pickImage = [uploads](QString memberId) { return pickAvatarPicture(uploads, std::move(memberId)); }};
}

// The services are taken as pointers and copied into the closures, since this function's locals
// end before the picker makes its first call.
ImagePickerDialog::Dependencies PictureRoutes::imagePicker(GlobalsProvider& container) {
    ImageGalleryService* gallery = &container.imageGalleryService();
    ImageUploadUtils* uploads = &container.imageUploadUtils();
    TranslateService* translate = &container.translateService();
    return {
        .facts = ScreenRoutes::accountFacts(container),
        .sharedPictures =
            [gallery](ImagePickerDialog::PicturesCallback onPictures) {
                return gallery->stream(std::move(onPictures));
            },
        .accountPictures =
            [gallery](QString accountId, ImagePickerDialog::PicturesCallback onPictures) {
                return gallery->streamForAccount(accountId, std::move(onPictures));
            },
        .updateShared = [gallery](const ImageGalleryPicture& picture) { gallery->update(picture); },
        .addToAccount =
            [gallery](const ImageGalleryPicture& picture, QString accountId) {
                // Without a private collection for the account, the add is skipped and the caller
                // is not told; the remove below behaves the same way.
                if (auto collection = gallery->privateCollection(accountId)) gallery->add(picture, collection);
            },
        .removeFromAccount =
            [gallery](QString pictureId, QString accountId) {
                if (auto collection = gallery->privateCollection(accountId)) gallery->remove(pictureId, collection);
            },
        .stem = [](const QString& text) { return StemmerService::instance().stem(text); },
        .translate = [translate](QString text) { return translateForPicker(translate, std::move(text)); },
        .now = [] { return TimeService::now(); },
        .pickAndUpload = [uploads](QString name) { return pickGalleryPicture(uploads, std::move(name)); },
        .uploadFailures =
            [uploads](std::function<void(const QString&)> onFailure) {
                // Only the address of the failed upload is passed on. It lets the picker match a
                // failure to an address that pickAndUpload gave out earlier.
                return uploads->listenUploadFailures(
                    [onFailure](const ImageUploadUtils::UploadFailure& failure) { onFailure(failure.url); });
            },
        .confirmDelete = [](QWidget* from) { return confirmPictureDelete(from); },
    };
}

// The container is left unnamed because both extension lists come from static functions.
MediaWidget::Dependencies PictureRoutes::mediaWidget(GlobalsProvider&) {
    return {.imageExtensions = ImageUploadUtils::extImages(), .videoExtensions = ImageUploadUtils::extVideos()};
}

// Each slot builds its dependencies when it is called, so filling the registry creates no widget
// and touches no picture service.
void PictureRoutes::fillOpeners(Openers& openers, GlobalsProvider& container) {
    openers.avatarImageEditor = [&container](QWidget* from, const Avatar& avatar) {
        return EditAvatarImageWidget::openPanel(from, avatar, editAvatarImage(container));
    };
    openers.avatarImageEditorInline = [&container](QWidget* parent, const Avatar& avatar,
                                                   std::function<void(const Avatar&)> onChanged) -> QWidget* {
        // Adapts the plain callback to the coroutine the widget expects; an empty callback is
        // allowed. The body never suspends, so it finishes within the call. A co_await added
        // before the use of onChanged would be risky, because a lambda coroutine's captures live
        // in the lambda object, not in the coroutine frame.
        auto report = [onChanged](Avatar changed) -> QCoro::Task<void> {
            if (onChanged) onChanged(changed);
            co_return;
        };
        return new EditAvatarImageWidget(avatar, AvatarImageEditViewType::INLINE, report, editAvatarImage(container),
                                         parent);
    };
    openers.imagePicker = [&container](QWidget* from, const Openers::ImagePicker& args) {
        return ImagePickerDialog::open(from, {.currentUrl = args.currentUrl, .searchText = args.searchText},
                                       imagePicker(container));
    };
    openers.mediaView = [&container](QWidget* parent, const Openers::MediaView& args) -> QWidget* {
        return new MediaWidget({.url = args.url,
                                .height = args.height,
                                .width = args.width,
                                .autoPlay = args.autoPlay,
                                .showControls = args.showControls,
                                .onTap = args.onTap},
                               mediaWidget(container), parent);
    };
}
