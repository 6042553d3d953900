/*
 * Builds one gallery page that shows the theme at a glance: colour swatches, text samples and
 * stock Qt widgets in several states. The builder takes its scheme and text styles from a single
 * BaseTheme value, turns the entries into small labels through two helpers, and prepares the
 * widgets that need a special state before it puts the sections together. Widgets are created
 * without a parent and handed to the gallery's section and page calls.
 */
#include "app/widget/theme/base_theme.h"
#include "app/widget/theme/kit_colors.h"
#include "tests/gallery/gallery_registry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {
QLabel* gallerySwatch(const QColor& color) {
    auto* swatch = new QLabel;
    swatch->setFixedSize(48, 24);
    // A plain QLabel paints no background of its own, so without this flag the Window colour set
    // below would not be drawn.
    swatch->setAutoFillBackground(true);
    QPalette colours = swatch->palette();
    colours.setColor(QPalette::Window, color);
    swatch->setPalette(colours);
    return swatch;
}

QLabel* galleryText(const TextStyle& style, const QString& text) {
    auto* label = new QLabel(text);
    // The style takes the label's current font and returns the one to use, so the label has to
    // exist first.
    label->setFont(style.font(label->font()));
    return label;
}

QWidget* buildThemeGalleryPage() {
    // The two references below point into this local value, so it must stay a named variable for
    // the whole function.
    const BaseTheme theme = baseTheme();
    const auto& scheme = theme.colorScheme;
    const auto& text = theme.textTheme;
    auto* error = new QLineEdit(u"not an e-mail"_s);
    QPalette errorColours = error->palette();
    // Only the Text role changes, so the typed text takes the error colour while the other roles
    // keep their values.
    errorColours.setColor(QPalette::Text, scheme.error);
    error->setPalette(errorColours);
    auto* disabled = new QPushButton(u"Disabled"_s);
    disabled->setEnabled(false);
    auto* focused = new QLineEdit(u"Focused"_s);
    gallery::showFocused(focused);
    auto* combo = new QComboBox;
    combo->addItems({u"Weekdays"_s, u"Weekend"_s});
    // Must stay without text, because QLineEdit draws its placeholder only while the content is
    // empty.
    auto* empty = new QLineEdit;
    empty->setPlaceholderText(u"Empty, with a hint"_s);
    return gallery::page(
        {gallery::section(u"Colour scheme"_s, {{u"primary"_s, gallerySwatch(scheme.primary)},
                                               {u"secondary"_s, gallerySwatch(scheme.secondary)},
                                               {u"error"_s, gallerySwatch(scheme.error)},
                                               {u"on surface"_s, gallerySwatch(scheme.onSurface)},
                                               {u"on background"_s, gallerySwatch(scheme.onBackground)},
                                               {u"link"_s, gallerySwatch(KitColors::kLink)}}),
         gallery::section(u"Text styles"_s, {{u"headline small"_s, galleryText(text.headlineSmall, u"Family"_s)},
                                             {u"title large"_s, galleryText(text.titleLarge, u"Devices"_s)},
                                             {u"body large"_s, galleryText(text.bodyLarge, u"Screen time"_s)},
                                             {u"body medium"_s, galleryText(text.bodyMedium, u"Allowance"_s)},
                                             {u"label large"_s, galleryText(text.labelLarge, u"TOKENS"_s)},
                                             {u"body small"_s, galleryText(text.bodySmall, u"2 hours left"_s)}}),
         gallery::section(u"Stock widgets under the kit style"_s, {{u"button"_s, new QPushButton(u"Stock button"_s)},
                                                                   {u"disabled"_s, disabled},
                                                                   {u"focused"_s, focused},
                                                                   {u"error"_s, error},
                                                                   {u"empty"_s, empty},
                                                                   {u"check"_s, new QCheckBox(u"Weekends"_s)},
                                                                   {u"combo"_s, combo}})});
}
}  // namespace

KESTROVA_GALLERY_PAGE(theme, buildThemeGalleryPage)
