/*
 * Lays out the button widgets in their styles, states and sizes on a single page. A table of named
 * styles is cut into rows of four, each entry drawn once enabled and once disabled, and hand-built
 * sections follow for the progress button's states, for sizes and long text, and for icon buttons,
 * chips and section buttons. The sections are collected in display order in one vector, which goes
 * to the page at the end. Press handlers do nothing and are there because a button without one is
 * shown as disabled.
 */
#include "app/widget/buttons/icon_button_dropdown.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/link.h"
#include "app/widget/buttons/numbered_outlined_button_new.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/buttons/styled_section_button.h"
#include "app/widget/buttons/ts_button_icon.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "tests/gallery/gallery_registry.h"

#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace {
// Used by the samples of ProgressButton that carry an icon. The code lies in Unicode's private use
// area, so it has a shape only in a font that defines one there.
constexpr char16_t kGalleryAddGlyph = 0xe145;

// The enabled flag works through the handler: without it onPressed stays empty, and that is what
// makes the button disabled. There is no separate option for it here.
ProgressButton* galleryButton(const ButtonStyle& style, const QString& text, bool enabled = true) {
    ProgressButton::Options options{.style = style, .text = text};
    if (enabled) options.onPressed = [] {};
    return new ProgressButton(options);
}

QWidget* buildButtonsGalleryPage() {
    std::vector<QWidget*> sections;
    // The style is held by reference, and copying an entry into the vector copies the reference,
    // not the style. The ButtonStyles functions must therefore return objects that outlive this
    // function's use of them; a function returning by value would leave a dangling reference.
    struct NamedStyle {
        QString name;
        const ButtonStyle& style;
    };
    // The order here is the order on the page. A new style needs one more line and nothing else,
    // since the rows below are worked out from the size of the list.
    const std::vector<NamedStyle> styles = {
        {u"PRIMARY"_s, ButtonStyles::PRIMARY()},
        {u"PRIMARY_DEFAULT"_s, ButtonStyles::PRIMARY_DEFAULT()},
        {u"PRIMARY_OUTLINED"_s, ButtonStyles::PRIMARY_OUTLINED()},
        {u"PRIMARY_WHITE"_s, ButtonStyles::PRIMARY_WHITE()},
        {u"PRIMARY_WHITE_ERROR"_s, ButtonStyles::PRIMARY_WHITE_ERROR()},
        {u"PRIMARY_WHITE_BLACK_TEXT"_s, ButtonStyles::PRIMARY_WHITE_BLACK_TEXT()},
        {u"PRIMARY_GREEN"_s, ButtonStyles::PRIMARY_GREEN()},
        {u"SECONDARY"_s, ButtonStyles::SECONDARY()},
        {u"TERTIARY"_s, ButtonStyles::TERTIARY()},
        {u"PINK"_s, ButtonStyles::PINK()},
        {u"WARNING"_s, ButtonStyles::WARNING()},
        {u"WARNING_OUTLINED"_s, ButtonStyles::WARNING_OUTLINED()},
        {u"WARNING_WHITE"_s, ButtonStyles::WARNING_WHITE()},
        {u"DANGER"_s, ButtonStyles::DANGER()},
        {u"DANGER_OUTLINED"_s, ButtonStyles::DANGER_OUTLINED()},
        {u"GREEN"_s, ButtonStyles::GREEN()},
        {u"GREEN_OUTLINED"_s, ButtonStyles::GREEN_OUTLINED()},
        {u"SYSTEM_ERROR"_s, ButtonStyles::SYSTEM_ERROR()},
        {u"SUPER_ADMIN"_s, ButtonStyles::SUPER_ADMIN()},
    };
    // Each style enabled and disabled, four to a row.
    for (std::size_t i = 0; i < styles.size(); i += 4) {
        // The row holds caption and widget pairs, the form that gallery::section takes.
        std::vector<std::pair<QString, QWidget*>> row;
        // The upper bound is cut to the list size so the last row may be short. With 19 styles the
        // rows start at 0, 4, 8, 12 and 16, and the last one covers 16 to 18, three styles instead
        // of four.
        for (std::size_t j = i; j < std::min(i + 4, styles.size()); ++j) {
            // One holder per style, so that the enabled and the disabled button share a single
            // caption. Adding the buttons to its layout makes the holder their parent.
            auto* pair = new QWidget;
            auto* layout = new QHBoxLayout(pair);
            // Without this the layout's default margins would add space around the two buttons and
            // set them off from the caption.
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(galleryButton(styles[j].style, u"Save"_s));
            layout->addWidget(galleryButton(styles[j].style, u"Save"_s, false));
            row.emplace_back(styles[j].name, pair);
        }
        // The heading goes on the first row alone; later rows get an empty title, so the five rows
        // read as one section.
        sections.push_back(gallery::section(i == 0 ? u"Button styles: enabled, disabled"_s : QString(), row));
    }

    auto* focused = galleryButton(ButtonStyles::PRIMARY(), u"Focused"_s);
    gallery::showFocused(focused);
    // No text is given, so the tooltip is the one place where this button says what it does. The
    // circle below differs in its style and in nothing else, which makes the two shapes easy to
    // compare.
    auto* icon = new ProgressButton({.onPressed = [] {},
                                     .style = ButtonStyles::PRIMARY_ICON_BUTTON(),
                                     .icon = kGalleryAddGlyph,
                                     .height = 36,
                                     .width = 36,
                                     .tooltip = u"Add"_s});
    auto* circle = new ProgressButton({.onPressed = [] {},
                                       .style = ButtonStyles::PRIMARY_ICON_CIRCLE_BUTTON(),
                                       .icon = kGalleryAddGlyph,
                                       .height = 36,
                                       .width = 36,
                                       .tooltip = u"Add"_s});
    // The busy samples keep a press handler, so what they show is the busy look and not the
    // disabled one. One has no busy text and the other has its own. Designated initializers must
    // follow the order in which the options are declared, which matters when adding one to a
    // sample.
    sections.push_back(gallery::section(
        u"ProgressButton states"_s,
        {{u"busy"_s,
          new ProgressButton({.onPressed = [] {}, .style = ButtonStyles::PRIMARY(), .text = u"Save"_s, .busy = true})},
         {u"busy text"_s, new ProgressButton({.onPressed = [] {},
                                              .style = ButtonStyles::PRIMARY_GREEN(),
                                              .text = u"Save"_s,
                                              .busy = true,
                                              .busyText = u"Saving"_s})},
         {u"icon + text"_s, new ProgressButton({.onPressed = [] {},
                                                .style = ButtonStyles::PRIMARY_OUTLINED(),
                                                .text = u"Add a child"_s,
                                                .icon = kGalleryAddGlyph})},
         {u"focused"_s, focused},
         {u"icon only"_s, icon},
         {u"circle"_s, circle}}));
    // The long label is held to a width of 180 with a height of 56, which forces it to wrap inside
    // a fixed box; the first sample changes the height alone.
    sections.push_back(gallery::section(
        u"Sizes and long text"_s,
        {{u"height 36"_s,
          new ProgressButton({.onPressed = [] {}, .style = ButtonStyles::DANGER(), .text = u"Delete"_s, .height = 36})},
         {u"long label, width 180"_s, new ProgressButton({.onPressed = [] {},
                                                          .style = ButtonStyles::SECONDARY(),
                                                          .text = u"A very long label that has to break into lines"_s,
                                                          .height = 56,
                                                          .width = 180})},
         {u"link"_s, new Link(u"kestrova.example/help"_s, QUrl(u"https://kestrova.example/help"_s))}}));
    auto* sectionTitle = new QLabel(u"Schedule"_s);
    auto* sectionSubtitle = new QLabel(u"Weekdays, 16:00 to 18:00"_s);
    // The two labels are created without a parent and passed in as the content of the section,
    // title first and subtitle second.
    auto* section =
        new StyledSectionButton({.glyph = 0xe916, .content = {sectionTitle, sectionSubtitle}, .onTap = [] {}});
    // Fixes the width so that the sample does not depend on the space the page would give it.
    section->setFixedWidth(320);
    // No entries are given, so the sample is about the closed button.
    auto* dropdown = new IconButtonDropdown({.tooltip = u"Power"_s, .glyph = 0xe8ac, .iconColor = KitColors::kText});
    // The outlined sample is disabled by leaving out onPressed, as with the buttons above. The
    // second chip leaves out the selected flag and the count, so it shows the defaults next to a
    // selected chip with a count of 12.
    sections.push_back(gallery::section(
        u"Icon buttons, chips and sections"_s,
        {{u"standard"_s, new KsIconButton({.glyph = 0xe3c9, .onPressed = [] {}, .tooltip = u"Edit"_s})},
         {u"filled"_s, new KsIconButton({.variant = KsIconButton::Variant::filled,
                                         .glyph = 0xe145,
                                         .onPressed = [] {},
                                         .tooltip = u"Add"_s,
                                         .color = KitColors::kPrimary})},
         {u"outlined, disabled"_s,
          new KsIconButton({.variant = KsIconButton::Variant::outlined, .glyph = 0xe872, .tooltip = u"Delete"_s})},
         {u"dropdown"_s, dropdown},
         {u"ts icon"_s, new TsButtonIcon({.glyph = 0xe3c9, .onTap = [] {}, .tooltip = u"Edit"_s})},
         {u"chip, selected"_s,
          new NumberedOutlinedButtonNew(
              {.onTap = [] {}, .accent = KitColors::kPrimary, .selected = true, .count = 12, .label = u"Open"_s})},
         {u"chip"_s, new NumberedOutlinedButtonNew({.onTap = [] {}, .accent = KitColors::kGreen, .label = u"Done"_s})},
         {u"section"_s, section}}));
    return gallery::page(sections);
}
}  // namespace

KESTROVA_GALLERY_PAGE(buttons, buildButtonsGalleryPage)
