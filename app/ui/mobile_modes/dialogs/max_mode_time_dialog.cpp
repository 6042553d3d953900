/*
 * Lets a parent pick one daily duration and gives it to each chosen weekday. The duration field
 * reports a change to setLimit, which stores it and writes it back to the field, while the toggles
 * change the day list kept by the base class. On Save the base asks answer(), which wraps result()
 * in a QVariant, and open() hands the unpacked value to the caller.
 */
#include "app/ui/mobile_modes/dialogs/max_mode_time_dialog.h"

#include "app/ui/mobile_modes/dialogs/weekday_toggles.h"
#include "app/utils/loc_key.h"
#include "app/widget/fields/duration_field.h"
#include "app/widget/fields/input_field.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"max_mode_time_dialog"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

}  // namespace

// The body is created before the base is constructed, so the private constructor can give the same
// widget to the base and then fill it.
MaxModeTimeDialog::MaxModeTimeDialog(qint64 limitSeconds, QString weekdayKey, QWidget* parent)
    : MaxModeTimeDialog(limitSeconds, std::move(weekdayKey), parent, new QWidget) {}

MaxModeTimeDialog::MaxModeTimeDialog(qint64 limitSeconds, QString weekdayKey, QWidget* parent, QWidget* body)
    : WeekdaysDialog(body, {.title = loc(u"dialog_title"_s)}, std::move(weekdayKey), parent), limit_(limitSeconds) {
    setObjectName(u"tid_max_mode_time_dialog"_s);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    field_ = new DurationField(
        {.label = loc(u"limit_label"_s), .onChanged = [this](qint64 seconds) { setLimit(seconds); }, .seconds = limit_},
        body);
    field_->setObjectName(kLocPage + u"::limit_label"_s);
    column->addWidget(field_);
    column->addSpacing(12);
    column->addWidget(makeToggles(loc(u"limit_label"_s), body));
    column->addStretch(1);
    setFirstField(field_->inputField()->editor());
}

void MaxModeTimeDialog::setLimit(qint64 seconds) {
    limit_ = seconds;
    field_->setSeconds(seconds);
}

MaxModeTimeDialog::Result MaxModeTimeDialog::result() const {
    Result pairs;
    // With mon and wed chosen and a limit of 3600, this gives (mon, 3600) and (wed, 3600); no
    // chosen day gives an empty list.
    for (const QString& day : days()) pairs.emplace_back(day, limit_);
    return pairs;
}

QVariant MaxModeTimeDialog::answer() const { return QVariant::fromValue(result()); }

QCoro::Task<std::optional<MaxModeTimeDialog::Result>> MaxModeTimeDialog::open(QWidget* from, qint64 limitSeconds,
                                                                              QString weekdayKey) {
    return openDialog<Result>(from, new MaxModeTimeDialog(limitSeconds, std::move(weekdayKey)));
}
