#include "app/dialogs/transaction/manage_transaction_schedule_dialog.h"

#include "app/constants/app_constants.h"
#include "app/constants/field_placeholder.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/utils/app_time_zone.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/calendar/recurrence_editor.h"
#include "app/widget/fields/date_field.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/labels/warning_label.h"
#include "app/widget/material_icons.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/value_picker/value_picker_field.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kScheduleViewPage = u"manage_schedule_view"_s;
QString scheduleText(const QString& key, const QString& page = kScheduleViewPage) { return locText(page, key); }

constexpr char16_t kScheduleRepeatGlyph = 0xe040;  // repeat

QDate scheduleDay(const platform::Timestamp& t) { return AppTimeZone::fromMillis(t.millisecondsSinceEpoch()).date(); }

void retireScheduleSection(QWidget* widget) {
    if (!widget) return;
    for (QObject* child : widget->findChildren<QObject*>()) child->setObjectName(QString());
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

QLabel* scheduleIcon(char16_t glyph, QWidget* parent) {
    auto* icon = new QLabel(parent);
    icon->setPixmap(MaterialIcons::icon(glyph, 20, KitColors::kTextGrey).pixmap(20, 20));
    return icon;
}

}  // namespace

ManageTransactionScheduleDialog::ManageTransactionScheduleDialog(QString title, std::optional<Calendar> calendar,
                                                                 Dependencies dependencies, QWidget* parent)
    : DialogFrame(parent), dependencies_(std::move(dependencies)), calendar_(std::move(calendar)) {
    setObjectName(u"tid_manage_transaction_schedule_dialog"_s);
    setTitle(title);
    setPreferredWidth(560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(8);

    auto* head = new QHBoxLayout;
    auto* titleText = TextT(std::nullopt, title,
                            TextStyle{.color = KitColors::kText, .fontSize = 24, .fontWeight = QFont::Bold}, this);
    head->addWidget(titleText, 1);
    head->addWidget(makeCloseButton([this] { closeWith(); }, u"manage_schedule_close"_s));
    column->addLayout(head);
    column->addWidget(divider(this));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_ = scroll;
    auto* cardHolder = new QWidget;
    card_ = new QVBoxLayout(cardHolder);
    card_->setContentsMargins(16, 16, 16, 16);
    card_->setSpacing(12);
    scroll->setWidget(cardHolder);
    column->addWidget(scroll, 1);

    recurrence_ = new RecurrenceEditor(shownType(), calendar_ ? calendar_->recurrenceList : QStringList(),
                                       {.addDateText = scheduleText(u"add_another_date"_s),
                                        .today = [this] { return dependencies_.now().date(); },
                                        .onChanged = [this](const QStringList& list) { listChanged(list); },
                                        .onMonthChosen =
                                            [this] {
                                                error_.reset();
                                                rebuild();
                                            }},
                                       cardHolder);
    card_->addWidget(recurrence_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(dialogButton(
                           u"tid_btn_cancel_transaction_schedule"_s, DialogTexts::cancel(), ButtonStyles::SECONDARY(),
                           [this] { closeWith(); }, this),
                       1);
    ProgressButton* saveButton = dialogButton(
        u"tid_btn_save_transaction_schedule"_s, DialogTexts::save(), ButtonStyles::PRIMARY(), [this] { save(); }, this);
    buttons->addWidget(saveButton, 1);
    column->addLayout(buttons);
    setSubmitButton(saveButton);
    setEscapeAction([this] { closeWith(); });
    rebuild();
}

void ManageTransactionScheduleDialog::showEvent(QShowEvent* event) {
    DialogFrame::showEvent(event);
    scroll_->setMaximumHeight(static_cast<int>(MAX_DESKTOP_POPUP_CONTENT_HEIGHT(double(windowHeight()))));
}

QCoro::Task<std::optional<ManageTransactionScheduleDialog::Result>> ManageTransactionScheduleDialog::open(
    QWidget* from, QString title, std::optional<Calendar> calendar, Dependencies dependencies) {
    auto* dialog = new ManageTransactionScheduleDialog(std::move(title), std::move(calendar), std::move(dependencies));
    auto showing = PopupStack::showInModalBottomSheet(from, dialog);
    const BlurredPopup::Result answer = co_await std::move(showing);
    std::optional<Result> result;
    if (answer && answer->canConvert<Result>()) result = answer->value<Result>();
    co_return result;
}

RecurrenceType ManageTransactionScheduleDialog::shownType() const {
    return calendar_ ? calendar_->recurrenceType : RecurrenceType::ONE_OFF;
}

std::optional<QString> ManageTransactionScheduleDialog::validateDate(const Calendar& calendar) {
    // By day: a start at the clock time and an end picked for the same day are one day.
    if (calendar.endDate && scheduleDay(*calendar.endDate) < scheduleDay(calendar.startDate))
        return locText(u"app_constants"_s, u"error_message_compare_date"_s);
    if (calendar.recurrenceType != RecurrenceType::DAILY && calendar.recurrenceList.isEmpty())
        return locText(u"app_constants"_s, u"error_message_recurrence_empty_list"_s);
    return std::nullopt;
}

void ManageTransactionScheduleDialog::rebuild() {
    QWidget* focused = QApplication::focusWidget();
    const bool focusInTop = top_ && top_->isAncestorOf(focused);
    const bool focusInBottom = bottom_ && bottom_->isAncestorOf(focused);
    // The focused control is found again by its name (or that of the field around it).
    QString focusName;
    for (QWidget* at = focused; at && at != this && focusName.isEmpty(); at = at->parentWidget())
        focusName = at->objectName();
    retireScheduleSection(top_);
    retireScheduleSection(bottom_);
    QWidget* holder = recurrence_->parentWidget();
    top_ = buildTop(holder);
    bottom_ = buildBottom(holder);
    card_->insertWidget(0, top_);
    card_->addWidget(bottom_);
    if (recurrence_->type() != shownType() ||
        recurrence_->list() != (calendar_ ? calendar_->recurrenceList : QStringList()))
        recurrence_->setRecurrence(shownType(), calendar_ ? calendar_->recurrenceList : QStringList());
    QWidget* section = focusInTop ? top_.data() : (focusInBottom ? bottom_.data() : nullptr);
    if (section && !focusName.isEmpty()) {
        if (auto* again = section->findChild<QWidget*>(focusName)) {
            QWidget* target = again->focusProxy() ? again->focusProxy() : again;
            if (!(target->focusPolicy() & Qt::TabFocus))
                for (QWidget* child : again->findChildren<QWidget*>())
                    if (child->focusPolicy() & Qt::TabFocus) {
                        target = child;
                        break;
                    }
            target->setFocus(Qt::OtherFocusReason);
        }
    }
}

QWidget* ManageTransactionScheduleDialog::buildTop(QWidget* parent) {
    auto* top = new QWidget(parent);
    auto* column = new QVBoxLayout(top);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const RecurrenceType type = shownType();

    auto* head = new QHBoxLayout;
    head->addWidget(TextT(std::nullopt, scheduleText(u"set_date_title"_s),
                          TextStyle{.color = KitColors::kText, .fontSize = 16, .fontWeight = QFont::Bold}, top),
                    1);
    if (calendar_) {
        QPushButton* resetLink = TextButtonT(
            u"tid_btn_clear_date"_s, locText(u"global"_s, u"reset"_s), [this] { reset(); }, top);
        QPalette colours = resetLink->palette();
        colours.setColor(QPalette::ButtonText, KitColors::kLink);
        resetLink->setPalette(colours);
        head->addWidget(resetLink);
    }
    column->addLayout(head);

    if (type != RecurrenceType::NONE) {
        const QString id = kScheduleViewPage + u"::date"_s;
        auto* start = new DateField(
            {.now = dependencies_.now},
            {.id = id,
             .label = type == RecurrenceType::ONE_OFF ? locText(u"global"_s, u"date"_s) : scheduleText(u"starts"_s),
             .placeholder = locText(u"mobile_change_balance"_s, u"instant"_s),
             .onChanged = [this](const platform::Timestamp& day) { pickStartDate(day); },
             .value = calendar_ ? std::optional(TimestampExtensions::toDayStart(calendar_->startDate)) : std::nullopt},
            top);
        start->setObjectName(id);
        column->addWidget(start);
    }

    const auto types = enumValues<RecurrenceType>();
    auto* recurrence = new InputDropdownField<RecurrenceType>(
        {.label = FieldPlaceholder::RECURRENCE(),
         .items = std::vector<RecurrenceType>(types.begin(), types.end()),
         .value = type,
         .onChanged = [this](const RecurrenceType& chosen) { chooseType(chosen); },
         .itemLabel = [](const RecurrenceType& value) { return RecurrenceTypeExt::title(value); },
         .id = u"manage_schedule_recurrence_type"_s,
         .prefixIcon = scheduleIcon(kScheduleRepeatGlyph, top)},
        top);
    recurrence->setObjectName(u"manage_schedule_recurrence_type"_s);
    column->addWidget(recurrence);
    setFirstField(recurrence->comboBox());
    return top;
}

QWidget* ManageTransactionScheduleDialog::buildBottom(QWidget* parent) {
    auto* bottom = new QWidget(parent);
    auto* column = new QVBoxLayout(bottom);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const RecurrenceType type = shownType();
    if (calendar_ && type != RecurrenceType::NONE && type != RecurrenceType::ONE_OFF) {
        if (type == RecurrenceType::DAILY || type == RecurrenceType::WEEKEND || type == RecurrenceType::WEEKDAYS ||
            type == RecurrenceType::WEEKLY) {
            const QString page = u"data_time_extensions"_s;
            const qint64 interval = calendar_->repeatInterval < 1 ? 1 : calendar_->repeatInterval;
            auto* row = new QHBoxLayout;
            const QString repeatEvery = locText(page, u"repeat_every"_s);
            row->addWidget(TextT(std::nullopt, repeatEvery, std::nullopt, bottom));
            QVariantList values;
            for (int i = 1; i <= kMaxRepeatInterval; ++i) values.append(i);
            auto* picker = new ValuePickerField({.testId = u"manage_schedule_repeat_every_picker"_s,
                                                 .dialogTitle = repeatEvery,
                                                 .onChanged =
                                                     [this](const std::optional<QVariant>& value) {
                                                         if (value) setRepeatInterval(value->toLongLong());
                                                     },
                                                 .value = QVariant(int(interval)),
                                                 .values = values,
                                                 .fontSize = 38},
                                                bottom);
            picker->setObjectName(u"manage_schedule_repeat_every_picker"_s);
            picker->setFixedWidth(48);
            picker->setAccessibleName(repeatEvery);
            row->addWidget(picker);
            const bool daily = type == RecurrenceType::DAILY;
            const QString unit = interval == 1 ? (daily ? u"day"_s : u"week"_s) : (daily ? u"days"_s : u"weeks"_s);
            row->addWidget(TextT(u"manage_schedule_repeat_unit"_s, locText(page, unit), std::nullopt, bottom));
            row->addStretch(1);
            column->addLayout(row);
        }
        const QString id = kScheduleViewPage + u"::ends"_s;
        auto* end = new DateField(
            {.now = dependencies_.now},
            {.id = id,
             .label = scheduleText(u"ends"_s),
             .placeholder = scheduleText(u"never"_s),
             .onChanged = [this](const platform::Timestamp& day) { pickEndDate(day); },
             .onClear = [this] { clearEndDate(); },
             .value = calendar_->endDate ? std::optional(TimestampExtensions::toDayStart(*calendar_->endDate))
                                         : std::nullopt},
            bottom);
        end->setObjectName(id);
        column->addWidget(end);
    }
    if (error_) {
        auto* warning = new WarningLabel({.testId = u"tid_date_validation_error"_s,
                                          .text = *error_,
                                          .color = KitColors::kScheduleRefused,
                                          .textAlign = Qt::AlignLeading},
                                         bottom);
        warning->setObjectName(u"tid_date_validation_error"_s);
        column->addWidget(warning);
    }
    column->addStretch(1);
    return bottom;
}

void ManageTransactionScheduleDialog::listChanged(const QStringList& list) {
    error_.reset();
    if (calendar_) calendar_->recurrenceList = list;
    rebuild();
}

void ManageTransactionScheduleDialog::chooseType(std::optional<RecurrenceType> type) {
    error_.reset();
    if (!type || *type == shownType()) {
        rebuild();
        return;
    }
    const platform::Timestamp start =
        calendar_ ? calendar_->startDate
                  : TimestampExtensions::toDayStart(
                        platform::Timestamp::fromMillisecondsSinceEpoch(dependencies_.now().toMSecsSinceEpoch()));
    switch (*type) {
    case RecurrenceType::DAILY: calendar_ = Calendar::instanceDaily(start); break;
    case RecurrenceType::WEEKEND: calendar_ = Calendar::instanceWeekend(start); break;
    case RecurrenceType::WEEKDAYS: calendar_ = Calendar::instanceWeekdays(start); break;
    case RecurrenceType::NONE: calendar_ = Calendar::instanceNone(start); break;
    default:
        if (calendar_)
            calendar_ = calendar_->copyWith({.recurrenceType = *type, .recurrenceList = QStringList()});
        else
            calendar_ = Calendar::instance(
                *type, platform::Timestamp::fromMillisecondsSinceEpoch(dependencies_.now().toMSecsSinceEpoch()));
        break;
    }
    rebuild();
}

void ManageTransactionScheduleDialog::pickStartDate(const platform::Timestamp& day) {
    if (!calendar_ || calendar_->recurrenceType == RecurrenceType::ONE_OFF) calendar_ = Calendar::instanceOneOff(day);
    calendar_->startDate = day;
    rebuild();
}

void ManageTransactionScheduleDialog::setRepeatInterval(qint64 interval) {
    if (!calendar_) return;
    calendar_->repeatInterval = interval;
    rebuild();
}

void ManageTransactionScheduleDialog::pickEndDate(const platform::Timestamp& day) {
    if (!calendar_) return;
    calendar_->endDate = day;
    rebuild();
}

void ManageTransactionScheduleDialog::clearEndDate() {
    if (!calendar_) return;
    calendar_->endDate.reset();
    rebuild();
}

void ManageTransactionScheduleDialog::reset() {
    calendar_.reset();
    error_.reset();
    rebuild();
}

void ManageTransactionScheduleDialog::save() {
    if (!calendar_) {
        closeWith(QVariant::fromValue(Result{}));
        return;
    }
    error_ = validateDate(*calendar_);
    if (error_) {
        rebuild();
        return;
    }
    closeWith(QVariant::fromValue(Result{*calendar_}));
}
