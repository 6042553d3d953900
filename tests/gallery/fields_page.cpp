/*
 * Builds three pages that show form fields, labels and pickers side by side in fixed states, for
 * drawing to pictures. Each builder creates its widgets, hands them with captions to
 * gallery::section, and joins the sections with gallery::page, whose root widget it returns.
 * States a user would reach by typing or clicking are set up in code, through initial values, an
 * early validate() or a focus mark. Dates come from constants, so the clock of the machine does
 * not change the pictures. The macros at the end register the builders during static
 * initialisation; they run later, when the gallery program asks for the pages.
 */
#include "app/widget/fields/checkbox_group_field.h"
#include "app/widget/fields/checkbox_text_field.h"
#include "app/widget/fields/date_field.h"
#include "app/widget/fields/date_time_field.h"
#include "app/widget/fields/duration_field.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/fields/multi_dropdown_field.h"
#include "app/widget/fields/multiplier_field.h"
#include "app/widget/fields/radio_widget_field.h"
#include "app/widget/fields/switch_text_field.h"
#include "app/widget/fields/time_field.h"
#include "app/widget/labels/status_badge.h"
#include "app/widget/labels/ts_card.h"
#include "app/widget/labels/warning_label.h"
#include "app/widget/pickers/localized_pickers.h"
#include "app/widget/pickers/time_picker_panel.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/tooltip/advanced_tooltip.h"
#include "tests/gallery/gallery_registry.h"

#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

// This code point lies in Unicode's private use area, so it has a shape just in a font that
// defines one.
constexpr char16_t kFieldsGalleryPersonGlyph = 0xe7fd;

// Returns the pointer it was given, as a plain QWidget*, so a call can sit inside the braces of a
// section's list of states. The fixed width stops the grid from giving fields different widths
// according to their content.
QWidget* fieldsGalleryWidth(QWidget* widget, int width = 260) {
    widget->setFixedWidth(width);
    return widget;
}

// Follows the validator convention of the fields: nullopt means valid, a text is the message to
// show. A missing value counts as empty, while a single space passes, since nothing is trimmed.
std::optional<QString> fieldsGalleryRequired(const std::optional<QString>& text) {
    if (text.value_or(QString()).isEmpty()) return u"This field is required"_s;
    return std::nullopt;
}

// A clock stopped at Monday 4 May 2026, 14:05 UTC, passed to the date and time fields in place of
// the real one so that repeated runs draw the same day.
FieldDependencies fieldsGalleryClock() {
    return {.now = [] { return QDateTime(QDate(2026, 5, 4), QTime(14, 5), QTimeZone::utc()); }};
}

QWidget* buildFieldsGalleryPage() {
    std::vector<QWidget*> sections;

    // The mark goes on the inner editor, not on the field around it, because the gallery program
    // calls setFocus on exactly the widget that carries the mark. Mark one widget a page: with
    // two, the later setFocus would take the focus from the first.
    auto* focused = new InputField({.label = u"Name"_s, .hint = u"The child's name"_s});
    gallery::showFocused(focused->editor());
    auto* error = new InputField({.label = u"Name"_s, .validator = fieldsGalleryRequired});
    // Nobody types into this field, so validation is started by hand. It has no initial value, so
    // fieldsGalleryRequired returns its message.
    error->validate();
    sections.push_back(gallery::section(
        u"Input field: empty, filled, focused, in error"_s,
        {{u"empty"_s, fieldsGalleryWidth(new InputField({.label = u"Name"_s}))},
         {u"filled"_s,
          fieldsGalleryWidth(new InputField(
              {.label = u"Name"_s,
               .tooltip = u"The name the child sees"_s,
               .initialValue = u"Ann"_s,
               .prefixIcon = InputField::makeIcon(kFieldsGalleryPersonGlyph, 20, InputField::kLabelColor)}))},
         {u"focused"_s, fieldsGalleryWidth(focused)},
         {u"error"_s, fieldsGalleryWidth(error)}}));
    // The first two differ by the tap handler alone. Its body is empty because being set is what
    // matters: a read-only field with a handler can still be clicked, and the caption calls the
    // one without it disabled.
    sections.push_back(gallery::section(
        u"Input field: read-only with a tap, read-only without, no label, several lines"_s,
        {{u"read-only"_s, fieldsGalleryWidth(new InputField(
                              {.label = u"Day"_s, .initialValue = u"Mon, 4 May"_s, .onTap = [] {}, .readOnly = true}))},
         {u"disabled"_s,
          fieldsGalleryWidth(new InputField({.label = u"Day"_s, .initialValue = u"Mon, 4 May"_s, .readOnly = true}))},
         {u"no label"_s, fieldsGalleryWidth(new InputField({.hint = u"Search"_s}))},
         {u"lines"_s,
          fieldsGalleryWidth(new InputField(
              {.label = u"Note"_s, .initialValue = u"Two lines\nof text"_s, .minLines = 3, .maxLines = 3}))}}));

    // The dropdowns share this list and pick from it by index, so reordering it changes the states
    // shown: days[1] is Tuesday, and the multiple choice of days[0] and days[2] is Monday and
    // Wednesday.
    const std::vector<QString> days = {u"Monday"_s, u"Tuesday"_s, u"Wednesday"_s};
    // The items are already display texts, so the label is the item itself.
    auto dayLabel = [](const QString& day) { return day; };
    sections.push_back(gallery::section(
        u"Dropdowns: empty, chosen, disabled, several chosen, in error"_s,
        {{u"empty"_s,
          fieldsGalleryWidth(new InputDropdownField<QString>({.label = u"Day"_s, .items = days, .itemLabel = dayLabel}),
                             200)},
         {u"chosen"_s,
          fieldsGalleryWidth(new InputDropdownField<QString>(
                                 {.label = u"Day"_s, .items = days, .value = days[1], .itemLabel = dayLabel}),
                             200)},
         {u"disabled"_s,
          fieldsGalleryWidth(
              new InputDropdownField<QString>(
                  {.label = u"Day"_s, .items = days, .value = days[0], .itemLabel = dayLabel, .disabled = true}),
              200)},
         {u"multi"_s,
          fieldsGalleryWidth(
              new MultiDropdownField<QString>(
                  {.label = u"Days"_s, .items = days, .initialSelection = {days[0], days[2]}, .itemLabel = dayLabel}),
              280)},
         {u"multi error"_s,
          fieldsGalleryWidth(
              new MultiDropdownField<QString>(
                  {.label = u"Days"_s, .items = days, .itemLabel = dayLabel, .errorText = u"Pick a day"_s}),
              220)}}));

    // Each option pairs the text shown with the int it stands for: Yes gives 1, No gives 0. No
    // initial choice is passed.
    auto* group = new CheckboxGroupField<int>({.options = {{u"Yes"_s, 1}, {u"No"_s, 0}}});
    // The check box and the group are added without a fixed width, so they keep their natural
    // size, while the switch rows get the default 260.
    sections.push_back(gallery::section(
        u"Toggles: switch rows, check box rows, radio rows"_s,
        {{u"switch"_s, fieldsGalleryWidth(new SwitchTextField({.value = true,
                                                               .label = u"Lock at bedtime"_s,
                                                               .description = u"Until 7:00 in the morning"_s,
                                                               .tooltip = u"The screen locks at the time set"_s}))},
         {u"switch off, disabled"_s,
          fieldsGalleryWidth(new SwitchTextField({.label = u"Weekend rules"_s, .disabled = true}))},
         {u"checkbox"_s, new CheckboxTextField({.value = true, .label = u"Counts as screen time"_s})},
         {u"radio group"_s, group}}));

    // Tuesday 5 May 2026, 09:30 UTC, one day after the stopped clock, so the value differs from
    // the day the fields take as today. The date and the date-time field share it.
    const auto day = platform::Timestamp::fromDateTime(QDateTime(QDate(2026, 5, 5), QTime(9, 30), QTimeZone::utc()));
    // The value types differ: the date fields take a Timestamp, the time field a text such as
    // 21:30, and the duration field seconds, where 5400 is 90 minutes. The empty onClear gives the
    // date field a clear handler, which the date-time field lacks.
    sections.push_back(gallery::section(
        u"Date, time, duration and multiplier"_s,
        {{u"date"_s,
          fieldsGalleryWidth(new DateField(fieldsGalleryClock(), {.label = u"Start"_s, .onClear = [] {}, .value = day}),
                             220)},
         {u"date time"_s,
          fieldsGalleryWidth(new DateTimeField(fieldsGalleryClock(), {.label = u"When"_s, .value = day}), 220)},
         {u"time"_s, fieldsGalleryWidth(new TimeField(fieldsGalleryClock(),
                                                      {.label = u"Bedtime"_s, .value = u"21:30"_s, .showIcon = true}),
                                        200)},
         {u"duration"_s, fieldsGalleryWidth(new DurationField({.label = u"Daily time"_s, .seconds = 5400}), 180)},
         {u"multiplier"_s, fieldsGalleryWidth(new MultiplierField({.id = u"tid_mult"_s, .value = 1.5}), 200)}}));
    return gallery::page(sections);
}

QWidget* buildLabelsGalleryPage() {
    std::vector<QWidget*> sections;
    // The last badge is limited to 120 pixels to force its text to be cut; the others size
    // themselves. QMargins takes left, top, right, bottom, so the count badge has 8 at the sides
    // and 6 above and below.
    sections.push_back(gallery::section(
        u"Status badges: rectangle, circle, own fill, cut after one line"_s,
        {{u"status"_s, new StatusBadge({.text = u"Active"_s, .color = KitColors::kGreen})},
         {u"count"_s, new StatusBadge({.text = u"3"_s,
                                       .color = KitColors::kPink,
                                       .shape = StatusBadge::Shape::circle,
                                       .padding = QMargins(8, 6, 8, 6)})},
         {u"filled"_s,
          new StatusBadge({.text = u"Paused"_s, .color = Qt::white, .backgroundColor = KitColors::kOrange})},
         {u"long"_s,
          new StatusBadge(
              {.text = u"A status far too long for its badge"_s, .color = KitColors::kPrimary, .width = 120})}}));
    // The warning is held at 300 pixels; the card and the help icon keep their own size.
    sections.push_back(gallery::section(
        u"Warning label, time cards, help icon"_s,
        {{u"warning"_s,
          fieldsGalleryWidth(
              new WarningLabel({.text = u"This child has no device yet."_s, .color = KitColors::kOrange}), 300)},
         {u"time cards"_s, new TsCard({.text = u"09:30"_s})},
         {u"help"_s, new AdvancedTooltip({.message = u"Shown for three seconds"_s})}}));
    return gallery::page(sections);
}

// The pickers are placed in the page as ordinary child widgets, without opening a popup, so one
// grab of the page catches all three.
QWidget* buildPickersGalleryPage() {
    const QDate today(2026, 5, 4);
    // Counted from 4 May 2026, the offsets give 6 May and 3 July, so the dates stay the same from
    // run to run.
    auto* date = LocalizedPickers::datePickerPanel(today, today.addDays(2), LocalizedPickers::localeFor(LangEnum::DE),
                                                   today.addDays(60));
    auto* time = new TimePickerPanel({21, 30}, LocalizedPickers::localeFor(LangEnum::EN));
    auto* duration = new TimePickerPanel({1, 30}, LocalizedPickers::localeFor(LangEnum::EN));
    // Overrides the format after construction, so this panel differs from the one before it, which
    // keeps what the English locale gives.
    duration->setUse24HourFormat(true);
    return gallery::page({gallery::section(u"Date picker in German, time picker, 24-hour picker"_s,
                                           {{u"date"_s, date}, {u"time"_s, time}, {u"duration"_s, duration}})});
}

}  // namespace

// The first argument becomes both the page's name and part of a variable name, so it must be a
// valid identifier, unique in this file. It also names the picture, so two pages with the same
// name would write to one path.
KESTROVA_GALLERY_PAGE(fields, buildFieldsGalleryPage)
KESTROVA_GALLERY_PAGE(labels, buildLabelsGalleryPage)
KESTROVA_GALLERY_PAGE(pickers, buildPickersGalleryPage)
