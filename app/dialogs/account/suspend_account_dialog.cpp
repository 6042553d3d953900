/*
 * Offers one date field that starts at the beginning of the current day and closes the dialog with
 * the chosen instant. The choice travels as epoch milliseconds in a QVariant, and chosenOf turns
 * it back into a timestamp, so both ends must keep the same unit.
 */
#include "app/dialogs/account/suspend_account_dialog.h"

#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/fields/date_time_field.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QWidget* suspendDialogBody() {
    auto* body = new QWidget();
    body->setObjectName(u"tid_suspend_dialog_body"_s);
    return body;
}

platform::Timestamp suspendAt(const QDateTime& at) {
    return platform::Timestamp::fromMillisecondsSinceEpoch(at.toMSecsSinceEpoch());
}

}  // namespace

SuspendAccountDialog::SuspendAccountDialog(FieldDependencies dependencies, Account account, QWidget* parent)
    : BasicDialogHeadless(
          suspendDialogBody(),
          {.title = locText(u"page_accounts"_s, u"suspend_title"_s),
           .onSave = [this]() -> QCoro::Task<bool> {
               // Read when Save is pressed, so it is the latest pick. The constructor body fills
               // it, so a time is there even if the field was never touched.
               closeWith(chosen_ ? std::optional<QVariant>(QVariant(qint64(chosen_->millisecondsSinceEpoch())))
                                 : std::nullopt);
               co_return true;
           },
           .id = u"tid_suspend_dialog"_s},
          parent) {
    setObjectName(u"tid_suspend_account_dialog"_s);
    // Today's midnight in the family's zone, unless another time is picked.
    const QDateTime now = dependencies.now ? dependencies.now() : QDateTime::currentDateTime();
    // startOfDay gives the first valid moment of the day, which is later than 00:00 where a clock
    // change skips midnight.
    const QDateTime midnight = now.date().startOfDay(now.timeZone());
    chosen_ = suspendAt(midnight);
    auto* body = findChild<QWidget*>(u"tid_suspend_dialog_body"_s);
    auto* column = new QVBoxLayout(body);
    auto* text =
        new QLabel(StringExtensions::inject(locText(u"page_accounts"_s, u"suspend_description"_s), account.name), body);
    text->setObjectName(u"tid_suspend_description"_s);
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    column->addWidget(text);
    // Today's start is both the initial value and the lower bound. The upper bound counts calendar
    // days, so a clock change in between does not move its hour.
    field_ = new DateTimeField(dependencies,
                               {.id = u"tid_suspend_date"_s,
                                .label = locText(u"page_accounts"_s, u"suspend_date"_s),
                                .onChanged = [this](const platform::Timestamp& at) { chosen_ = at; },
                                .value = chosen_,
                                .firstDate = chosen_,
                                .lastDate = suspendAt(midnight.addDays(kLastPickableDay))},
                               body);
    column->addWidget(field_);
}

std::optional<platform::Timestamp> SuspendAccountDialog::chosenOf(const std::optional<QVariant>& result) {
    // A missing result and one that cannot become a number both mean that nothing was chosen.
    if (!result || !result->canConvert<qint64>()) return std::nullopt;
    return platform::Timestamp::fromMillisecondsSinceEpoch(result->toLongLong());
}
