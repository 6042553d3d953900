/*
 * Shows the icon selector as popup, inline and as a bare grid, then Android app icons and category
 * tags, with the options written out in place. The app icons take their entry from
 * iconsGalleryCatalogue, whose look-up either ends at once without an entry or stays open for
 * good. That gives the placeholder and the loading picture without asking any real catalogue.
 */
#include "app/constants/mode_icons.h"
#include "app/widget/android_app_icon.h"
#include "app/widget/app_category_tag.h"
#include "app/widget/user_card/icon_selector_widget.h"
#include "platform/core/callback_awaiter.h"
#include "tests/gallery/gallery_registry.h"

using namespace Qt::StringLiterals;

namespace {

// An entry that arrives at once, or a look-up that never ends (the loading state).
AndroidAppIcon::Dependencies iconsGalleryCatalogue(bool answers) {
    // The captured flag is read before the coroutine first suspends. Captures live in the lambda
    // object and not in the coroutine frame, so reading one after the await would depend on that
    // object still existing.
    return {.appInfo = [answers](QString) -> QCoro::Task<std::optional<AndroidAppInfo>> {
        if (answers) co_return std::nullopt;
        // The function given to awaitCallback drops the callback it receives, so nothing can
        // resume the coroutine and the icon keeps its loading state.
        auto never = platform::awaitCallback<std::optional<AndroidAppInfo>>(
            [](std::function<void(std::optional<AndroidAppInfo>)>) {});
        co_return co_await never;
    }};
}

// Returns the widget it was given, so that the call can stand inside the nested lists below. A
// height of 0 means that the height is left free and just the width is fixed.
QWidget* iconsGallerySized(QWidget* widget, int width, int height = 0) {
    widget->setFixedWidth(width);
    if (height > 0) widget->setFixedHeight(height);
    return widget;
}

QWidget* buildIconSelectorGalleryPage() {
    // Both lists need at least nine entries. The selector is given the stored code point of the
    // icon, not its index in the list.
    const qint64 games = ModeIcons::icons()[8].storedCodePoint;
    const QColor pink = ModeIcons::colors()[8];
    // Colours are written as AARRGGBB. QColor::fromRgba keeps the alpha byte, which
    // QColor::fromRgb would ignore: 0xB3374151 has alpha 0xB3, that is 179 of 255 or about 70
    // percent.
    return gallery::page({
        gallery::section(u"Icon selector"_s,
                         {{u"popup"_s, new IconSelectorWidget(
                                           {.icon = games, .bgColor = pink, .viewType = IconSelectorViewType::POPUP})},
                          {u"popup, category"_s, new IconSelectorWidget({.icon = 0xe83a,
                                                                         .iconColor = QColor::fromRgba(0xB3374151),
                                                                         .bgColor = QColor::fromRgba(0xFFF9FAFB),
                                                                         .borderColor = QColor::fromRgba(0xFFE5E7EB),
                                                                         .showColors = false,
                                                                         .viewType = IconSelectorViewType::POPUP})}}),
        gallery::section(
            u"Inline"_s,
            {{u"with colours"_s, iconsGallerySized(new IconSelectorWidget({.icon = games, .bgColor = pink}), 360)},
             {u"colour not offered"_s,
              iconsGallerySized(new IconSelectorWidget({.icon = ModeIcons::icons()[2].storedCodePoint,
                                                        .bgColor = QColor::fromRgba(0xFF00A0A0)}),
                                360)}}),
        gallery::section(
            u"Panel"_s,
            {{u"popup form"_s,
              iconsGallerySized(
                  new IconSelectorGrid({.icon = games, .bgColor = pink, .viewType = IconSelectorViewType::POPUP}), 440,
                  760)}}),
    });
}

QWidget* buildAppIconsGalleryPage() {
    // Each tag sets one of the two colours: iOS gives bgColor, the other four give color. The
    // counts run from one to three digits (3, 5, 7, 12, 140), so the tag is seen at different text
    // widths.
    return gallery::page({
        gallery::section(
            u"Android app icons"_s,
            {{u"placeholder 40"_s, new AndroidAppIcon(iconsGalleryCatalogue(true), u"com.example.a"_s, 40)},
             {u"placeholder 64"_s, new AndroidAppIcon(iconsGalleryCatalogue(true), u"com.example.b"_s, 64)},
             {u"loading"_s, new AndroidAppIcon(iconsGalleryCatalogue(false), u"com.example.c"_s, 64)}}),
        gallery::section(
            u"Category tags"_s,
            {{u"Android, blue"_s,
              new AppCategoryTag(
                  {.platform = PlatformEnum::ANDROID, .count = 12, .color = QColor::fromRgba(0xFF008CEA)})},
             {u"iOS on green"_s,
              new AppCategoryTag({.platform = PlatformEnum::IOS, .count = 3, .bgColor = QColor::fromRgba(0xFF19B24A)})},
             {u"macOS"_s, new AppCategoryTag(
                              {.platform = PlatformEnum::MACOS, .count = 140, .color = QColor::fromRgba(0xFF212537)})},
             {u"Windows"_s,
              new AppCategoryTag(
                  {.platform = PlatformEnum::WINDOWS, .count = 7, .color = QColor::fromRgba(0xFFE91C63)})},
             {u"web: number only"_s,
              new AppCategoryTag({.platform = PlatformEnum::WEB, .count = 5, .color = QColor::fromRgba(0xFF008CEA)})}}),
    });
}

}  // namespace

KESTROVA_GALLERY_PAGE(icon_selector, buildIconSelectorGalleryPage)
KESTROVA_GALLERY_PAGE(app_icons_tags, buildAppIconsGalleryPage)
