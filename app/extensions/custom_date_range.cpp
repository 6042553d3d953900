/*
 * Keeps a date filter twice: a draft in the temp fields and the committed selection that
 * stringValueNew describes. updateSelection fills the draft from a kind of selection and the
 * current time, the setters adjust it, and onSaveFilter copies it to the committed fields. These
 * changes go through write, which signals at once or, inside an action, leaves the signal to
 * endAction.
 */
#include "app/extensions/custom_date_range.h"

#include "app/extensions/date_time_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/utils/loc_key.h"

#include <QStringList>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using platform::Timestamp;

namespace {

const QString kLocPage = u"date_selection_type"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

QString friendlyDate(const Timestamp& t) { return TZDateTimeExtensions::toFriendlyDate(TimestampExtensions::toDateTime(t)); }

QString text(const std::optional<Timestamp>& t) { return t ? platform::Value(*t).toString() : u"null"_s; }

}  // namespace

namespace DateSelectionTypeExt {

bool picksDays(DateSelectionType type) {
    return type == DateSelectionType::on || type == DateSelectionType::before || type == DateSelectionType::after ||
           type == DateSelectionType::date_range;
}

QString title(DateSelectionType type) {
    const QString text = loc(enumName(type));
    // The dots show that the choice asks for days: before gets them, today doesn't.
    return picksDays(type) ? text + u"..." : text;
}

}  // namespace DateSelectionTypeExt

CustomDateRange::CustomDateRange(QObject* parent) : QObject(parent) {}

// updateSelection has to come first, as onSaveFilter commits what it drafted. With on and
// date_range both bounds stay empty, with before the end, and with after the start.
std::unique_ptr<CustomDateRange> CustomDateRange::fromSelectionType(DateSelectionType choice, const Timestamp& now) {
    auto range = std::make_unique<CustomDateRange>();
    range->updateSelection(choice, now);
    range->onSaveFilter();
    return range;
}

template <typename T>
void CustomDateRange::write(T& field, const T& value, Field which) {
    // An equal value is no change and sends no signal.
    if (field == value) return;
    field = value;
    // Inside an action the field is only marked, so several writes to it end in one signal.
    if (actionDepth_ > 0)
        pending_ |= which;
    else
        notify(which);
}

void CustomDateRange::endAction() {
    if (--actionDepth_ > 0) return;
    // Emptied before the signals go out, so a handler that starts an action of its own begins with
    // nothing pending.
    const unsigned fields = std::exchange(pending_, 0u);
    notify(fields);
}

// After an action, its fields are all set before the first signal, so a handler for the start can
// already read the matching end.
void CustomDateRange::notify(unsigned fields) {
    if (fields & kSelection) Q_EMIT selectionTypeChanged();
    if (fields & kStart) Q_EMIT startDateChanged();
    if (fields & kEnd) Q_EMIT endDateChanged();
    if (fields & kTempSelection) Q_EMIT tempSelectionTypeChanged();
    if (fields & kTempStart) Q_EMIT tempStartDateChanged();
    if (fields & kTempEnd) Q_EMIT tempEndDateChanged();
}

void CustomDateRange::setTempStartDate(const std::optional<Timestamp>& value) { write(tempStartDate_, value, kTempStart); }
void CustomDateRange::setTempEndDate(const std::optional<Timestamp>& value) { write(tempEndDate_, value, kTempEnd); }
void CustomDateRange::setTempSelectionType(DateSelectionType value) { write(tempSelectionType_, value, kTempSelection); }

void CustomDateRange::updateSelection(DateSelectionType choice, const Timestamp& now) {
    beginAction();
    // The presets count from the start of the day, so the time within now doesn't shift them.
    const Timestamp d = TimestampExtensions::toDayStart(now);
    const auto plus = [&](std::chrono::milliseconds by) { return std::optional(TimestampExtensions::add(d, by)); };
    const auto minus = [&](std::chrono::milliseconds by) { return std::optional(TimestampExtensions::subtract(d, by)); };
    write(tempSelectionType_, choice, kTempSelection);
    std::optional<Timestamp> start;
    std::optional<Timestamp> end;
    switch (choice) {
    case DateSelectionType::today:
        start = d;
        // One millisecond short of 24 hours, while the presets below end on a full day.
        end = plus(86'399'999ms);
        break;
    case DateSelectionType::yesterday:
        start = minus(86'400s);
        end = d;
        break;
    case DateSelectionType::last_7_days:
        // Seven days back and one ahead, so today is included: on 10 March this runs from the
        // start of 3 March to the start of 11 March.
        start = minus(604'800s);
        end = plus(86'400s);
        break;
    case DateSelectionType::last_30_days:
        start = minus(2'592'000s);
        end = plus(86'400s);
        break;
    case DateSelectionType::last_3_months:
        // Months have a fixed length here: 90 days for three, and 365 days for twelve.
        start = minus(7'776'000s);
        end = plus(86'400s);
        break;
    case DateSelectionType::last_12_months:
        start = minus(31'536'000s);
        end = plus(86'400s);
        break;
    case DateSelectionType::before:
        // A default timestamp serves as the lower bound; the end stays empty until a day is
        // picked.
        start = Timestamp{};
        break;
    case DateSelectionType::after:
        // 73,000 days, or 200 years of 365 days, serve as the far upper bound; the start is still
        // to be picked.
        end = plus(6'307'200'000s);
        break;
    case DateSelectionType::on:
    case DateSelectionType::date_range:
    case DateSelectionType::any_time: break;
    }
    // Written even when empty, which clears the bounds left from an earlier choice.
    write(tempStartDate_, start, kTempStart);
    write(tempEndDate_, end, kTempEnd);
    endAction();
}

// Copies the draft as it is, missing bounds included; isTempSelectionValid tells beforehand
// whether it is complete.
void CustomDateRange::onSaveFilter() {
    beginAction();
    write(startDate_, tempStartDate_, kStart);
    write(endDate_, tempEndDate_, kEnd);
    write(selectionType_, tempSelectionType_, kSelection);
    endAction();
}

bool CustomDateRange::isTempSelectionValid() const {
    // Only any_time does without bounds; before, for example, becomes valid once its end is set
    // too.
    return tempSelectionType_ == DateSelectionType::any_time || (tempStartDate_ && tempEndDate_);
}

QString CustomDateRange::stringValueNew() const {
    // The kinds that need bounds are committed only with them; a missing one reads
    // as "?????" rather than failing.
    const auto date = [](const std::optional<Timestamp>& t, bool dayBefore) -> QString {
        if (!t) return u"?????"_s;
        return friendlyDate(dayBefore ? TimestampExtensions::subtract(*t, 86'400s) : *t);
    };
    switch (selectionType_) {
    case DateSelectionType::any_time: return loc(u"any_time"_s);
    case DateSelectionType::on: return date(startDate_, false);
    case DateSelectionType::before: return loc(u"before"_s) + u' ' + date(endDate_, true);
    case DateSelectionType::after: return loc(u"after"_s) + u' ' + date(startDate_, false);
    // The end is shown one day back: a range from 3 March to midnight at the start of 8 March
    // reads as 3 to 7 March.
    case DateSelectionType::date_range: return date(startDate_, false) + u'-' + date(endDate_, true);
    // The kinds left here are the presets, whose titles have no dots.
    default: return DateSelectionTypeExt::title(selectionType_);
    }
}

// Sets the fields directly, so no signals go out. The copy has no QObject parent and belongs to
// the caller.
std::unique_ptr<CustomDateRange> CustomDateRange::copyWith() const {
    auto copy = std::make_unique<CustomDateRange>();
    copy->selectionType_ = selectionType_;
    copy->startDate_ = startDate_;
    copy->endDate_ = endDate_;
    copy->tempSelectionType_ = tempSelectionType_;
    copy->tempStartDate_ = tempStartDate_;
    copy->tempEndDate_ = tempEndDate_;
    return copy;
}

QString CustomDateRange::toString() const {
    return QStringList{u"startDate: "_s + text(startDate_), u"endDate: "_s + text(endDate_),
                       u"tempStartDate: "_s + text(tempStartDate_), u"tempEndDate: "_s + text(tempEndDate_),
                       u"tempSelectionType: "_s + ::toString(tempSelectionType_),
                       u"selectionType: "_s + ::toString(selectionType_)}
        .join(u",\n");
}
