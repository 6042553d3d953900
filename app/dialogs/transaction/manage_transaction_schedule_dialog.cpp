/*
 * Lets the user edit one optional calendar and answers with a list of calendars. The schedule
 * itself lives in days_: the control handlers change it and then call rebuild(), which makes the
 * sections above and below the recurrence editor again from its new state. The editor is created
 * once in the constructor and stays. The dialog ends through closeWith(), with a Result from
 * save() and with no value from Cancel, Esc or the close icon, and open() turns that into the
 * coroutine's optional answer.
 */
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

// Serves both as the page for text lookups and as the prefix of the start field's id, so changing
// it moves both.
const QString kScheduleViewPage = u"manage_schedule_view"_s;
QString scheduleText(const QString& key, const QString& page = kScheduleViewPage) { return locText(page, key); }

constexpr char16_t kScheduleRepeatGlyph = 0xe040;  // repeat

QLabel* scheduleIcon(char16_t glyph, QWidget* parent) {
    auto* icon = new QLabel(parent);
    icon->setPixmap(MaterialIcons::icon(glyph, 20, KitColors::kTextGrey).pixmap(20, 20));
    return icon;
}

}  // namespace

// days_ takes its clock from dependencies_.now because the parameter has already been moved from
// by then. That relies on dependencies_ being declared before days_ in the class, since members
// are initialised in declaration order.
ManageTransactionScheduleDialog::ManageTransactionScheduleDialog(QString title, std::optional<Calendar> calendar,
                                                                 Dependencies dependencies, QWidget* parent)
    : DialogFrame(parent),
      dependencies_(std::move(dependencies)),
      days_(std::move(calendar), dependencies_.now, ScheduleDays::OneOffChoice::LikeOtherTypes) {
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
    // Made without a parent because setWidget() below hands it to the scroll area. It is also the
    // parent of the recurrence editor, which is how rebuild() finds it again.
    auto* cardHolder = new QWidget;
    card_ = new QVBoxLayout(cardHolder);
    card_->setContentsMargins(16, 16, 16, 16);
    card_->setSpacing(12);
    scroll->setWidget(cardHolder);
    column->addWidget(scroll, 1);

    // Has to exist before the first rebuild(), which asks the editor for its parent, type and
    // list.
    recurrence_ = new RecurrenceEditor(shownType(), days_.shownList(),
                                       {.addDateText = scheduleText(u"add_another_date"_s),
                                        .today = [this] { return dependencies_.now().date(); },
                                        .onChanged = [this](const QStringList& list) { listChanged(list); },
                                        .onMonthChosen =
                                            [this] {
                                                // Another month drops the error left by the last
                                                // Save, and the rebuild takes its warning off the
                                                // screen.
                                                days_.clearError();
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

// The height limit depends on the window, so it is worked out at each show and not in the
// constructor.
void ManageTransactionScheduleDialog::showEvent(QShowEvent* event) {
    DialogFrame::showEvent(event);
    scroll_->setMaximumHeight(static_cast<int>(MAX_DESKTOP_POPUP_CONTENT_HEIGHT(double(windowHeight()))));
}

// The arguments are taken by value so that they live in the coroutine itself. No value means the
// dialog was closed without an answer, while an empty list is a real answer meaning at once, so
// callers must keep the two apart.
QCoro::Task<std::optional<ManageTransactionScheduleDialog::Result>> ManageTransactionScheduleDialog::open(
    QWidget* from, QString title, std::optional<Calendar> calendar, Dependencies dependencies) {
    auto* dialog = new ManageTransactionScheduleDialog(std::move(title), std::move(calendar), std::move(dependencies));
    auto showing = PopupStack::showInModalBottomSheet(from, dialog);
    const BlurredPopup::Result answer = co_await std::move(showing);
    std::optional<Result> result;
    if (answer && answer->canConvert<Result>()) result = answer->value<Result>();
    co_return result;
}

// The call often comes from a control inside the sections being replaced, so they are retired and
// not deleted directly here. The focus is noted before they go and restored once the new ones are
// in place. Index 0 and the end of the card keep the editor between them.
void ManageTransactionScheduleDialog::rebuild() {
    const ScheduleSectionFocus focus(this, top_, bottom_);
    retireScheduleSection(top_);
    retireScheduleSection(bottom_);
    QWidget* holder = recurrence_->parentWidget();
    top_ = buildTop(holder);
    bottom_ = buildBottom(holder);
    card_->insertWidget(0, top_);
    card_->addWidget(bottom_);
    // The editor is written to only when it differs from days_, so a change that began in the
    // editor and was kept as it is does not get pushed back into it.
    if (recurrence_->type() != shownType() || recurrence_->list() != days_.shownList())
        recurrence_->setRecurrence(shownType(), days_.shownList());
    focus.restore(top_, bottom_);
}

// Without a calendar the type shown is ONE_OFF, so the date field appears empty with its "instant"
// placeholder and the head gets no id for a clear button. With type NONE the date field is left
// out altogether.
QWidget* ManageTransactionScheduleDialog::buildTop(QWidget* parent) {
    auto* top = new QWidget(parent);
    auto* column = new QVBoxLayout(top);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const RecurrenceType type = shownType();

    column->addLayout(scheduleSectionHead(scheduleText(u"set_date_title"_s),
                                          days_.calendar() ? std::optional(u"tid_btn_clear_date"_s) : std::nullopt,
                                          [this] { reset(); }, top));

    if (type != RecurrenceType::NONE) {
        const QString id = kScheduleViewPage + u"::date"_s;
        auto* start = new DateField(
            {.now = dependencies_.now},
            {.id = id,
             .label = type == RecurrenceType::ONE_OFF ? locText(u"global"_s, u"date"_s) : scheduleText(u"starts"_s),
             .placeholder = locText(u"mobile_change_balance"_s, u"instant"_s),
             .onChanged = [this](const platform::Timestamp& day) { pickStartDate(day); },
             .value = days_.calendar() ? std::optional(TimestampExtensions::toDayStart(days_.calendar()->startDate)) : std::nullopt},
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
    // Registered again on each rebuild, since the previous combo box goes away with the old
    // section.
    setFirstField(recurrence->comboBox());
    return top;
}

QWidget* ManageTransactionScheduleDialog::buildBottom(QWidget* parent) {
    auto* bottom = new QWidget(parent);
    auto* column = new QVBoxLayout(bottom);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    addScheduleRepeatAndEnd(column, bottom, days_, dependencies_.now, [this] { rebuild(); });
    // The text comes from days_, so the warning stays through rebuilds for as long as the error is
    // held there.
    if (days_.error()) {
        auto* warning = new WarningLabel({.testId = u"tid_date_validation_error"_s,
                                          .text = *days_.error(),
                                          .color = KitColors::kScheduleRefused,
                                          .textAlign = Qt::AlignLeading},
                                         bottom);
        warning->setObjectName(u"tid_date_validation_error"_s);
        column->addWidget(warning);
    }
    column->addStretch(1);
    return bottom;
}

// days_ has to change first, because rebuild() reads everything it shows from there. The handlers
// below keep the same order.
void ManageTransactionScheduleDialog::listChanged(const QStringList& list) {
    days_.setList(list);
    rebuild();
}

void ManageTransactionScheduleDialog::chooseType(std::optional<RecurrenceType> type) {
    days_.chooseType(type);
    rebuild();
}

void ManageTransactionScheduleDialog::pickStartDate(const platform::Timestamp& day) {
    days_.pickStart(day);
    rebuild();
}

void ManageTransactionScheduleDialog::setRepeatInterval(qint64 interval) {
    days_.setRepeatInterval(interval);
    rebuild();
}

void ManageTransactionScheduleDialog::pickEndDate(const platform::Timestamp& day) {
    days_.pickEnd(day);
    rebuild();
}

void ManageTransactionScheduleDialog::clearEndDate() {
    days_.clearEnd();
    rebuild();
}

void ManageTransactionScheduleDialog::reset() {
    days_.reset();
    rebuild();
}

// With no calendar there is nothing to check, so the answer is the empty list. Otherwise the list
// holds just the edited calendar.
void ManageTransactionScheduleDialog::save() {
    if (!days_.calendar()) {
        closeWith(QVariant::fromValue(Result{}));
        return;
    }
    // A failed check keeps the dialog open, and the rebuild lets buildBottom() show the error.
    if (!days_.check()) {
        rebuild();
        return;
    }
    closeWith(QVariant::fromValue(Result{*days_.calendar()}));
}
