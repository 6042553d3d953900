/*
 * Lets the user pick one reminder by radio button, either a built-in that is still free or a
 * custom number with a unit, and turns the pick into a Reminder. The choice lives in selected_,
 * customValue_, dimension_ and error_; the handlers change these and refresh() carries them to the
 * widgets. framed() hands the frame validate() as its check and a save step that passes on
 * result() and closes. open() shows that frame and waits for it to go.
 */
#include "app/dialogs/activity/reminder_dialog.h"

#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/dialogs/basic_dialog_headless.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/fields/radio_widget_field.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Every "{}" in the localised text gives way to the number; a text without one comes back as it is
// and shows no number.
QString reminderTimeText(const QString& key, qint64 number) {
    QString text = locText(u"data_time_extensions"_s, key);
    return text.replace(u"{}"_s, QString::number(number));
}

// The save step has to return a task although its work is already done, so this one finishes at
// once with true.
QCoro::Task<bool> reminderDialogSaved() { co_return true; }

}  // namespace

// The values are minutes, whatever unit the title speaks of: the 3 hour entry carries 180, while
// 60 is still worded in minutes.
std::vector<Reminder> ReminderDialog::defaultReminders() {
    return {{locText(u"data_time_extensions"_s, u"at_the_time"_s), 0},
            {reminderTimeText(u"min_before"_s, 15), 15},
            {reminderTimeText(u"min_before"_s, 30), 30},
            {reminderTimeText(u"min_before"_s, 60), 60},
            {reminderTimeText(u"hours_before"_s, 3), 180}};
}

QString ReminderDialog::dimensionTitle(Dimension dimension) {
    return StringExtensions::toCapitalize(
        locText(u"data_time_extensions"_s, dimension == Dimension::MINUTES ? u"minutes"_s : u"hours"_s));
}

ReminderDialog::ReminderDialog(std::vector<Reminder> selectedReminders, QWidget* parent)
    : QWidget(parent), defaults_(defaultReminders()) {
    // A built-in is left out when it compares equal to one of the given reminders. If those for 15
    // and 60 are given, 0, 30 and 180 stay on offer.
    for (const Reminder& reminder : defaults_)
        if (std::find(selectedReminders.begin(), selectedReminders.end(), reminder) == selectedReminders.end())
            available_.push_back(reminder);
    // Puts the shortest lead time first, which makes it the preselected one. The radios are
    // created in this order too, and refresh() pairs the two lists by index, so available_ must
    // not change after this.
    std::sort(available_.begin(), available_.end(),
              [](const Reminder& a, const Reminder& b) { return a.value < b.value; });
    // With every built-in already chosen, custom is the one choice left.
    if (!available_.empty()) selected_ = available_.front().value;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 0);
    column->setSpacing(4);
    for (const Reminder& reminder : available_) {
        const qint64 value = reminder.value;
        auto* radio = new RadioWidgetField({.onChanged =
                                                [this, value](bool on) {
                                                    // Only switching on is a choice. Acting on a
                                                    // switch-off as well would select the very value
                                                    // being left.
                                                    if (on) select(value);
                                                },
                                            .label = reminder.title},
                                           this);
        radio->setObjectName(u"tid_item_"_s + QString::number(value));
        radios_.push_back(radio);
        column->addWidget(radio);
    }
    custom_ = new RadioWidgetField({.onChanged =
                                        [this](bool on) {
                                            if (on) select(std::nullopt);
                                        },
                                    .label = locText(u"reminder_dialog"_s, u"custom"_s)},
                                   this);
    custom_->setObjectName(u"tid_custom"_s);
    column->addWidget(custom_);

    customRow_ = new QWidget(this);
    auto* row = new QHBoxLayout(customRow_);
    row->setContentsMargins(0, 8, 0, 0);
    row->setSpacing(12);
    // Accepts no digit, one or two. The empty text has to pass, or the user could not clear the
    // field before typing another number.
    static const QRegularExpression kReminderDigits(u"\\d{0,2}"_s);
    number_ = new InputField({.id = u"tid_custom_field_number"_s,
                              .initialValue = QString::number(customValue_),
                              .onChanged =
                                  [this](const QString& text) {
                                      customValue_ = StringExtensions::toInt(text);
                                      // A message from an earlier failed Save goes as soon as the
                                      // number is edited.
                                      error_.reset();
                                      refresh();
                                  },
                              .maxLength = 2,
                              .inputFormatter = new QRegularExpressionValidator(kReminderDigits),
                              .inputMethodHints = Qt::ImhDigitsOnly},
                             customRow_);
    row->addWidget(number_, 1);
    // Storing the unit is enough: no other widget depends on it, and result() reads it when
    // saving.
    unit_ = new InputDropdownField<Dimension>({.items = {Dimension::MINUTES, Dimension::HOURS},
                                               .value = dimension_,
                                               .onChanged = [this](const Dimension& d) { dimension_ = d; },
                                               .itemLabel = [](const Dimension& d) { return dimensionTitle(d); },
                                               .id = u"tid_custom_field_dimension"_s},
                                              customRow_);
    row->addWidget(unit_, 2);
    column->addWidget(customRow_);

    errorLine_ = new QLabel(this);
    errorLine_->setObjectName(u"tid_validation_error"_s);
    QPalette palette = errorLine_->palette();
    palette.setColor(QPalette::WindowText, KitColors::kRed);
    errorLine_->setPalette(palette);
    column->addWidget(errorLine_);
    column->addStretch(1);
    // Needs all the widgets above, because refresh() uses the custom radio, its row and the error
    // line without a null check.
    refresh();
}

QCoro::Task<std::optional<Reminder>> ReminderDialog::open(QWidget* from, std::vector<Reminder> selectedReminders) {
    // Shared by this coroutine and the save callback, so the callback never writes to a variable
    // that has gone. It stays empty when Save never ran, and that is how Cancel answers none.
    auto saved = std::make_shared<std::optional<Reminder>>();
    BasicDialogHeadless* frame =
        framed(std::move(selectedReminders), [saved](const Reminder& reminder) { *saved = reminder; });
    auto showing = PopupStack::showInPopup(from, frame);
    co_await std::move(showing);
    std::optional<Reminder> answer = *saved;
    co_return answer;
}

BasicDialogHeadless* ReminderDialog::framed(std::vector<Reminder> selectedReminders,
                                            std::function<void(const Reminder&)> onSaved) {
    auto* content = new ReminderDialog(std::move(selectedReminders));
    // Becomes null when the content is deleted, which turns the callbacks below into no-ops should
    // they outlive it.
    QPointer<ReminderDialog> guard(content);
    // The save step is written before the frame exists, so it captures this shared slot, which is
    // filled once the frame has been constructed.
    auto frame = std::make_shared<QPointer<BasicDialogHeadless>>();
    BasicDialogHeadless::Options options;
    options.onValidate = [guard] { return guard && guard->validate(); };
    options.onSave = [guard, frame, onSaved = std::move(onSaved)] {
        if (guard) {
            // The reminder is handed over before the frame closes, so open() finds it in place
            // when its wait for the popup ends.
            if (onSaved) onSaved(guard->result());
            if (*frame) (*frame)->closeWith(QVariant(true));
        }
        return reminderDialogSaved();
    };
    options.saveText = locText(u"global"_s, u"save"_s);
    options.saveStyle = ButtonStyles::PRIMARY();
    auto* dialog = new BasicDialogHeadless(content, std::move(options));
    dialog->setObjectName(u"tid_reminder_dialog"_s);
    *frame = dialog;
    return dialog;
}

void ReminderDialog::select(std::optional<qint64> value) {
    selected_ = value;
    refresh();
}

// The one place where state reaches the widgets; call it after each change to selected_ or error_.
// An empty selected_ equals no value, so all built-in radios go off, custom goes on and its row
// appears.
void ReminderDialog::refresh() {
    for (std::size_t i = 0; i < radios_.size(); ++i) radios_[i]->setValue(selected_ == available_[i].value);
    custom_->setValue(!selected_);
    customRow_->setVisible(!selected_);
    errorLine_->setVisible(error_.has_value());
    errorLine_->setText(error_.value_or(QString()));
}

// Only the custom number is checked. The built-in "at the time" also has the value 0 but passes,
// because selected_ is then set.
bool ReminderDialog::validate() {
    if (!selected_ && customValue_ == 0) {
        error_ = locText(u"reminder_dialog"_s, u"validation_error"_s);
        refresh();
        return false;
    }
    return true;
}

Reminder ReminderDialog::result() const {
    if (selected_) {
        // The built-in is returned as stored, with the title made when the dialog was created.
        for (const Reminder& reminder : defaults_)
            if (reminder.value == *selected_) return reminder;
    }
    // Hours are turned into minutes here: 2 hours keep the 2 in the title and get the value 120.
    // The title is built from the number as typed, before the multiplication.
    if (dimension_ == Dimension::HOURS) return {reminderTimeText(u"hours_before"_s, customValue_), customValue_ * 60};
    return {reminderTimeText(u"min_before"_s, customValue_), customValue_};
}
