/*
 * Shows the form editors in their main states: the markdown field, the tag picker, the step bar
 * and a grid of highlight cards. Small helpers build each widget from options and give it a fixed
 * size, so cases in a row can be compared. States that normally need a user, such as an open
 * editor with a selection, are reached by calling the widget directly.
 */
#include "app/widget/highlight/highlight_grid_view.h"
#include "app/widget/markdown/markdown_form_field_new.h"
#include "app/widget/steps/step_wise_navigator.h"
#include "app/widget/tags/tags_suggest.h"
#include "app/widget/theme/kit_colors.h"
#include "tests/gallery/gallery_registry.h"

#include <QLabel>
#include <QPlainTextEdit>

using namespace Qt::StringLiterals;

namespace {
// The options are taken by value and moved into the field, so each call site can write just the
// members its case needs.
QWidget* galleryEditor(MarkdownFormFieldNew::Options options, bool editing = false) {
    auto* field = new MarkdownFormFieldNew(std::move(options));
    field->setFixedWidth(320);
    if (editing) {
        // Editing starts before the selection is set, since the selection belongs to the open
        // editor. With the sample text the range 0 to 4 covers the word "Read".
        field->startEditing();
        field->setSelection({0, 4});
    }
    return field;
}

QWidget* galleryTags(bool readOnly, bool removable = false) {
    QVariantList suggestions{u"Homework"_s, u"Reading"_s, u"Sport"_s, u"Music"_s};
    // "Tidy room" is chosen but is not among the suggestions, which shows a tag the user added.
    // The other two chosen tags are also suggested.
    QVariantList chosen{u"Homework"_s, u"Music"_s, u"Tidy room"_s};
    TagsSuggest::Options options{.allowAddNewOne = true, .readOnly = readOnly};
    // The callback does nothing, but it is set. That is the one difference between the two
    // read-only cases, so an empty function here would make them the same.
    if (removable) options.onTagRemoved = [](const QVariant&, const QVariantList&) {};
    auto* tags = new TagsSuggest([](const QVariant& tag) { return tag.toString(); }, suggestions, chosen, options);
    tags->setFixedWidth(320);
    return tags;
}

QWidget* galleryGrid() {
    // The clock and the items share this instant, so each card has an age of zero no matter when
    // the gallery runs.
    const platform::Timestamp now = platform::Timestamp::fromMillisecondsSinceEpoch(1'700'000'000'000);
    auto* grid = new HighlightGridView({.itemBuilder =
                                            [](const HighlightGridView::Item& item, int) {
                                                // The item's id is also the text on its card, so the
                                                // ids below are written as readable names.
                                                auto* card = new QLabel(item.id);
                                                card->setAlignment(Qt::AlignCenter);
                                                // As a child label, the card needs this flag to
                                                // paint the palette's Window colour. Without it the
                                                // white text would have no coloured ground.
                                                card->setAutoFillBackground(true);
                                                QPalette palette = card->palette();
                                                palette.setColor(QPalette::Window, KitColors::kPrimaryLight);
                                                palette.setColor(QPalette::WindowText, Qt::white);
                                                card->setPalette(palette);
                                                return card;
                                            },
                                        .now = [now] { return now; },
                                        .columns = 3,
                                        .spacing = 8,
                                        .cellHeight = 60});
    // Four items in three columns make two rows. They need 60 + 8 + 60 = 128 pixels, which fits in
    // the height of 150 set below.
    grid->setItems({{u"Piano"_s, now}, {u"Reading"_s, now}, {u"Tidy room"_s, now}, {u"Walk the dog"_s, now}});
    grid->setFixedSize(320, 150);
    return grid;
}

// current counts from zero. With three steps, 0 is the first, 1 the middle, and 3 is one past the
// last index, which stands for all steps done.
QWidget* gallerySteps(int current) {
    auto* steps = new StepWiseNavigator({u"Name"_s, u"Rules"_s, u"Done"_s}, current);
    steps->setFixedWidth(320);
    return steps;
}

QWidget* buildEditorsGalleryPage() {
    const QString text = u"Read **20 pages**, then tell us _what_ happened."_s;
    return gallery::page(
        {gallery::section(
             u"MarkdownFormFieldNew"_s,
             {{u"empty"_s, galleryEditor({.label = u"Description"_s})},
              {u"filled"_s, galleryEditor({.label = u"Description"_s, .maxLines = 4, .initialText = text})},
              {u"editing"_s, galleryEditor({.label = u"Description"_s, .minLines = 3, .initialText = text}, true)},
              {u"error"_s,
               galleryEditor(
                   {.label = u"Description"_s, .errorText = u"Please write a description"_s, .initialText = text})},
              {u"read-only"_s, galleryEditor({.label = u"Description"_s, .readOnly = true, .initialText = text})}}),
         gallery::section(
             u"TagsSuggest"_s,
             {{u"editable"_s, galleryTags(false)},
              {u"editing, error"_s,
               galleryEditor({.label = u"Name"_s, .errorText = u"Too short"_s, .initialText = u"Rea"_s}, true)},
              {u"read-only"_s, galleryTags(true)},
              {u"read-only removable"_s, galleryTags(true, true)}}),
         gallery::section(
             u"StepWiseNavigator"_s,
             {{u"first"_s, gallerySteps(0)}, {u"middle"_s, gallerySteps(1)}, {u"all done"_s, gallerySteps(3)}}),
         gallery::section(u"HighlightGridView"_s, {{u"cards"_s, galleryGrid()}})});
}
}  // namespace

KESTROVA_GALLERY_PAGE(editors, buildEditorsGalleryPage)
