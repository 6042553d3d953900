/*
 * Edits the entries of a recurrence as a list of strings and shows the controls that suit its
 * type: day toggles, a month dropdown with toggles and chips, or dates as chips with an add link.
 * rebuild makes the controls for the type, and each edit goes through toggle, add or remove to
 * changed, which updates the controls and then tells the caller. Grid and chips are refilled from
 * the list, which decides what they show. Choosing another month replaces the grid alone.
 */
#include "app/widget/calendar/recurrence_editor.h"

#include "app/constants/app_constants.h"
#include "app/utils/loc_key.h"
#include "app/utils/tuple.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/calendar/day_toggle_grid.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/guarded.h"
#include "app/widget/material_icons.h"
#include "app/widget/pickers/localized_pickers.h"
#include "app/widget/tags/tags_suggest.h"
#include "app/widget/testable/testable_wrapper.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kRecurrenceAddGlyph = 0xe145;  // add
constexpr char16_t kRecurrenceMonthGlyph = 0xe916;  // date_range
// These are the entries as stored in a weekly list, whatever the language; in lower case they are
// also the keys of the default labels.
const QStringList kRecurrenceWeekdays = {u"Sun"_s, u"Mon"_s, u"Tue"_s, u"Wed"_s, u"Thu"_s, u"Fri"_s, u"Sat"_s};
// Five rows of seven; the four cells after day 31 are hidden.
constexpr int kRecurrenceGridCells = 35;
constexpr int kRecurrenceLastDay = 31;
// A leap year, so that 29 February reads.
constexpr int kRecurrenceAnyYear = 2000;

QLocale recurrenceLocale() { return LocalizedPickers::localeFor(LocalisationTables::selectedLanguage()); }

void retireRecurrenceBody(QWidget* widget) {
    if (!widget) return;
    // The old widget lives on until the event loop deletes it. Its children lose their names, so
    // that a lookup by name finds their replacements.
    for (QObject* child : widget->findChildren<QObject*>()) child->setObjectName(QString());
    widget->hide();
    // Leaving the parent also takes the widget out of its layout. With deleteLater, a handler of a
    // control inside it that is still running can finish first.
    widget->setParent(nullptr);
    widget->deleteLater();
}

QLabel* recurrenceCaption(const QString& text, QWidget* parent) {
    return TextT(std::nullopt, text, TextStyle{.color = KitColors::kTextGrey, .fontSize = 14, .fontWeight = QFont::DemiBold},
                 parent);
}

}  // namespace

QString RecurrenceEditor::addDateId() { return u"tid_btn_show_date_picker_calendar_dialog"_s; }
QString RecurrenceEditor::monthId() { return u"calendar_dialog_repeat_on"_s; }

RecurrenceEditor::RecurrenceEditor(RecurrenceType type, QStringList list, Options options, QWidget* parent)
    : QWidget(parent), type_(type), list_(std::move(list)), options_(std::move(options)) {
    if (!options_.toggleId)
        options_.toggleId = [](const QString& label, const QString& entry) -> QString {
            return u"tid_checkbox"_s + Tuple<QString, QString>(label, entry).toString();
        };
    // The labels are read by index for seven days, so a list of another length is replaced as a
    // whole by the translated ones.
    if (options_.weekdayLabels.size() != kRecurrenceWeekdays.size()) {
        options_.weekdayLabels.clear();
        for (const QString& day : kRecurrenceWeekdays) options_.weekdayLabels.append(locText(u"app_constants"_s, day.toLower()));
    }
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

// Takes a value from the caller and does not report it through onChanged. While the type stays the
// same, the controls are kept and refilled in place.
void RecurrenceEditor::setRecurrence(RecurrenceType type, QStringList list) {
    const bool sameShape = type == type_;
    type_ = type;
    list_ = std::move(list);
    if (!sameShape) {
        rebuild();
        return;
    }
    if (grid_) grid_->setChosen(list_);
    if (chips_) chips_->setGivenTags(QVariantList(list_.begin(), list_.end()));
}

void RecurrenceEditor::rebuild() {
    // Read first, since hiding the old body takes the focus away from it.
    const bool hadFocus = body_ && body_->isAncestorOf(QApplication::focusWidget());
    retireRecurrenceBody(body_);
    // The old controls are waiting for deletion. A type without a grid or chips leaves these null,
    // which is what setRecurrence and changed test for.
    grid_ = nullptr;
    chips_ = nullptr;
    monthField_ = nullptr;
    auto* body = new QWidget(this);
    body_ = body;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    QWidget* focusAfter = nullptr;
    switch (type_) {
        case RecurrenceType::WEEKLY:
        case RecurrenceType::MONTHLY:
            if (options_.toggleCaption) column->addWidget(recurrenceCaption(*options_.toggleCaption, body));
            column->addWidget(buildToggles(body));
            break;
        case RecurrenceType::ANNUALLY: {
            auto* month = new InputDropdownField<MonthType>(
                {.label = [] {
                     QString text = locText(u"data_time_extensions"_s, u"month"_s);
                     if (!text.isEmpty()) text[0] = text.at(0).toUpper();
                     return text;
                 }(),
                 .items = [] {
                     const auto months = enumValues<MonthType>();
                     return std::vector<MonthType>(months.begin(), months.end());
                 }(),
                 .value = month_,
                 .onChanged = [this](const MonthType& chosen) { chooseMonth(chosen); },
                 .itemLabel = [](const MonthType& value) { return MonthTypeExt::title(value); },
                 .id = monthId(),
                 .prefixIcon = [body] {
                     auto* icon = new QLabel(body);
                     icon->setPixmap(MaterialIcons::icon(kRecurrenceMonthGlyph, 20, KitColors::kTextGrey).pixmap(20, 20));
                     return icon;
                 }()},
                body);
            month->setObjectName(monthId());
            monthField_ = month;
            column->addWidget(month);
            focusAfter = month->comboBox();
            if (options_.toggleCaption) column->addWidget(recurrenceCaption(*options_.toggleCaption, body));
            column->addWidget(buildToggles(body));
            column->addWidget(buildChips(body));
            break;
        }
        case RecurrenceType::NONE:
            if (options_.datesCaption) column->addWidget(recurrenceCaption(*options_.datesCaption, body));
            if (options_.addDateLinkFirst) {
                column->addWidget(buildAddDateLink(body), 0, Qt::AlignLeft);
                column->addWidget(buildChips(body));
            } else {
                column->addWidget(buildChips(body));
                column->addWidget(buildAddDateLink(body), 0, Qt::AlignLeft);
            }
            break;
        default:
            break;
    }
    column_->addWidget(body);
    // A type that adds no controls leaves an empty body, hidden so that it takes no space.
    body->setVisible(column->count() > 0);
    if (hadFocus && focusAfter) focusAfter->setFocus(Qt::OtherFocusReason);
}

// Makes one cell per day with the entry it stands for: a weekday such as "Mon", a day number such
// as "14" or, yearly, day and month such as "14-3" without leading zeros. Overwrites grid_, so a
// caller that still needs the old grid must keep its own pointer.
QWidget* RecurrenceEditor::buildToggles(QWidget* parent) {
    std::vector<DayToggleGrid::Item> items;
    constexpr int columns = 7;
    const QLocale locale = recurrenceLocale();
    if (type_ == RecurrenceType::WEEKLY) {
        // The full names run Monday first; the row runs Sunday first.
        const QStringList fullNames = AppConstants::DAYS_FULL_MODES();
        for (int i = 0; i < kRecurrenceWeekdays.size(); ++i) {
            const QString& label = options_.weekdayLabels.at(i);
            const QString& entry = kRecurrenceWeekdays.at(i);
            // Sunday, i = 0, reads index 6 and Monday, i = 1, reads index 0.
            items.push_back({.key = entry,
                             .label = label,
                             .fullName = fullNames.value((i + 6) % 7),
                             .id = options_.toggleId(label, entry)});
        }
    } else {
        const int month = MonthTypeExt::number(month_) + 1;
        for (int day = 1; day <= kRecurrenceGridCells; ++day) {
            const QString label = QString::number(day);
            const bool yearly = type_ == RecurrenceType::ANNUALLY;
            const QString entry = yearly ? u"%1-%2"_s.arg(day).arg(month) : label;
            const QDate date(kRecurrenceAnyYear, month, std::min(day, kRecurrenceLastDay));
            const QString fullName =
                yearly && date.isValid() && day <= kRecurrenceLastDay ? locale.toString(date, u"d MMMM"_s) : label;
            items.push_back({.key = entry,
                             .label = label,
                             .fullName = fullName,
                             .id = day <= kRecurrenceLastDay ? options_.toggleId(label, entry) : QString(),
                             .hidden = day > kRecurrenceLastDay});
        }
    }
    grid_ = new DayToggleGrid(
        std::move(items), columns,
        {.side = 48, .chosenFill = KitColors::kFilterBlue, .fill = KitColors::kBorder, .outlined = false}, list_,
        [this](const QString& entry) { toggle(entry); }, parent);
    grid_->setAccessibleName(options_.toggleCaption.value_or(RecurrenceTypeExt::title(type_)));
    return grid_;
}

QWidget* RecurrenceEditor::buildChips(QWidget* parent) {
    // The tags are the raw entries and chipLabel makes the shown text, so removal gets back the
    // string that is in the list.
    chips_ = new TagsSuggest([this](const TagsSuggest::Tag& tag) { return chipLabel(tag.toString()); }, {},
                             QVariantList(list_.begin(), list_.end()),
                             {.alignment = Qt::AlignLeft,
                              .onTagRemoved = [this](const TagsSuggest::Tag& tag,
                                                     const TagsSuggest::Tags&) { remove(tag.toString()); },
                              .readOnly = true},
                             parent);
    return chips_;
}

QWidget* RecurrenceEditor::buildAddDateLink(QWidget* parent) {
    QPushButton* link = TextButtonT(addDateId(), options_.addDateText, [this] { showDatePicker(); }, parent);
    link->setIcon(MaterialIcons::icon(kRecurrenceAddGlyph, 18, KitColors::kLink));
    link->setFont(KitFonts::bold(14));
    QPalette colours = link->palette();
    colours.setColor(QPalette::ButtonText, KitColors::kLink);
    link->setPalette(colours);
    // TextButtonT wrapped the button without a hook; wrapping it again with the same id adds the
    // one that takes a date as text.
    TestableWrapper::wrapTestable(link, addDateId(),
                                  {.onSetValue = [this](const QString& value) { takeHookDate(value); }});
    return link;
}

QString RecurrenceEditor::chipLabel(const QString& entry) const {
    const QLocale locale = recurrenceLocale();
    if (type_ == RecurrenceType::ANNUALLY) {
        // The pair is day and month, and QDate takes the month first, hence second before first.
        if (const auto dayMonth = readYearlyEntry(entry))
            return locale.toString(QDate(kRecurrenceAnyYear, dayMonth->second, dayMonth->first),
                                   options_.yearlyChipPattern);
        return entry;
    }
    // Date entries have a two-digit day and month, as "05-03-2025"; one that does not read as a
    // date is shown as it is.
    const QDate date = QDate::fromString(entry, u"dd-MM-yyyy"_s);
    return date.isValid() ? locale.toString(date, options_.dateChipPattern) : entry;
}

// Each edit ends here. The callback comes last, when grid and chips already show the new list.
void RecurrenceEditor::changed() {
    if (grid_) grid_->setChosen(list_);
    if (chips_) chips_->setGivenTags(QVariantList(list_.begin(), list_.end()));
    if (options_.onChanged) options_.onChanged(list_);
}

void RecurrenceEditor::toggle(const QString& entry) {
    if (list_.contains(entry))
        list_.removeAll(entry);
    else
        list_.append(entry);
    changed();
}

// An entry already in the list is not added twice, yet the caller is still told.
void RecurrenceEditor::add(const QString& entry) {
    if (!list_.contains(entry)) list_.append(entry);
    changed();
}

void RecurrenceEditor::remove(const QString& entry) {
    list_.removeAll(entry);
    changed();
}

// Changes which month the yearly toggles stand for and leaves the list alone: entries of other
// months stay as chips, and the new grid checks those of the chosen month.
void RecurrenceEditor::chooseMonth(MonthType month) {
    month_ = month;
    if (monthField_) static_cast<InputDropdownField<MonthType>*>(monthField_)->setValue(month);
    if (type_ == RecurrenceType::ANNUALLY) {
        // Only the grid follows the month: the chips and the dropdown stay.
        QWidget* old = grid_;
        QLayout* layout = old ? old->parentWidget()->layout() : nullptr;
        const bool hadFocus = old && old->isAncestorOf(QApplication::focusWidget());
        if (layout) {
            // The index is read while the old grid is still in the layout, so the new one lands in
            // its place above the chips. The old pointer is kept because buildToggles overwrites
            // grid_.
            const int at = layout->indexOf(old);
            QWidget* fresh = buildToggles(old->parentWidget());
            static_cast<QVBoxLayout*>(layout)->insertWidget(at, fresh);
            retireRecurrenceBody(old);
            if (hadFocus && grid_->tabStop()) grid_->tabStop()->setFocus(Qt::OtherFocusReason);
        }
    }
    if (options_.onMonthChosen) options_.onMonthChosen();
}

void RecurrenceEditor::addDate(QDate day) {
    if (day.isValid()) add(day.toString(u"dd-MM-yyyy"_s));
}

void RecurrenceEditor::takeHookDate(const QString& text) {
    const std::optional<QDate> day = readHookDate(text);
    if (!day) return;
    const QString entry = day->toString(u"dd-MM-yyyy"_s);
    // By option, a date given twice is either removed again or kept once.
    if (options_.hookToggles)
        toggle(entry);
    else
        add(entry);
}

void RecurrenceEditor::showDatePicker() {
    const QDate today = options_.today ? options_.today() : QDate::currentDate();
    auto task = showLocalizedDatePicker(this, today.addDays(-kDatePickerReachDays), today,
                                        LocalisationTables::selectedLanguage(), today.addDays(kDatePickerReachDays));
    guarded(this, std::move(task), [this](const std::optional<QDate>& day) {
        if (day) addDate(*day);
    });
}

std::optional<QDate> RecurrenceEditor::readHookDate(const QString& text) {
    // Day, month, year, with or without leading zeros: "5/3/2025" is 5 March. The captures go to
    // QDate in reverse, and it rejects days such as 31/2/2025. The year is taken as written, so
    // "25" means the year 25.
    static const QRegularExpression pattern(u"^\\s*(\\d{1,2})/(\\d{1,2})/(\\d{1,4})\\s*$"_s);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) return std::nullopt;
    const QDate day(match.captured(3).toInt(), match.captured(2).toInt(), match.captured(1).toInt());
    if (!day.isValid()) return std::nullopt;
    return day;
}

std::optional<std::pair<int, int>> RecurrenceEditor::readYearlyEntry(const QString& entry) {
    const QStringList parts = entry.split(u'-');
    // Exactly two parts are needed, so a full date such as "05-03-2025" is refused.
    if (parts.size() != 2) return std::nullopt;
    bool dayRead = false;
    bool monthRead = false;
    const int day = parts.at(0).toInt(&dayRead);
    const int month = parts.at(1).toInt(&monthRead);
    // The leap year lets "29-2" through, while "30-2" is refused.
    if (!dayRead || !monthRead || !QDate(kRecurrenceAnyYear, month, day).isValid()) return std::nullopt;
    return std::pair{day, month};
}
