/*
 * Shows the desktop update notice as a card and as a caption in three situations. Each banner gets
 * a canned version status, runs its check while the page is being built, and is optionally
 * dismissed before it is returned.
 */
#include "app/ui/update_available/desktop_update_available.h"
#include "app/utils/value_stream_controller.h"
#include "tests/gallery/gallery_registry.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {

struct UpdateGalleryFeeds : QObject {
    ValueStreamController<bool> manager{true};
    ValueStreamController<bool> staff{false};
};

DesktopUpdateAvailable* updateGalleryBanner(std::optional<QString> published, bool isProd, bool dismissed) {
    auto* feeds = new UpdateGalleryFeeds;
    DesktopUpdateAvailable::Dependencies d;
    d.facts = {.isSuperAdmin = liveSourceOf(feeds->staff), .isManager = liveSourceOf(feeds->manager),
               .accountId = {}, .logError = {}};
    // Against this version the sample "1.40.10" stands for an update, which holds only if parts
    // are compared as numbers: 10 is above 2, though as text "1.40.10" sorts before "1.40.2".
    d.installedVersion = u"1.40.2 + 410"_s;
    d.isProd = isProd;
    d.buildType = u"staging"_s;
    // Captures published by value, since the banner owns this function after the call has
    // returned.
    d.fetchStatus = [published]() -> QCoro::Task<DesktopVersionStatus> {
        co_return DesktopVersionStatus{published, u"https://example.com/mac.dmg"_s};
    };
    auto* banner = new DesktopUpdateAvailable(std::move(d));
    feeds->setParent(banner);
    auto checking = banner->check();
    (void)checking;
    // Lets queued events run so the result of the check can arrive before the banner is dismissed
    // or shown.
    for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
    if (dismissed) banner->dismiss();
    return banner;
}

QWidget* buildUpdateAvailableGalleryPage() {
    return gallery::page(
        {gallery::section(u"Card"_s, {{u"update available"_s, updateGalleryBanner(u"1.40.10"_s, true, false)}}),
         gallery::section(u"Caption"_s,
                          {{u"closed card: warning"_s, updateGalleryBanner(u"1.40.10"_s, true, true)},
                           {u"up to date"_s, updateGalleryBanner(u"1.40.2"_s, true, false)},
                           {u"staging build"_s, updateGalleryBanner(std::nullopt, false, false)}})});
}

}  // namespace

KESTROVA_GALLERY_PAGE(update_available, buildUpdateAvailableGalleryPage)
