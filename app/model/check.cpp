/*
 * Makes the keys, copies and debug text of checklist rows; a copy shares the row's QLineEdit, so
 * an edit to its text shows through both.
 */
#include "app/model/check.h"

#include "app/utils/time_uuid.h"

#include <QLineEdit>

using namespace Qt::StringLiterals;

QString Check::newRowKey(qint64 nowMicros) { return timeBasedUuid(nowMicros); }

Check Check::copyWith(const std::function<std::optional<bool>()>& value) const {
    // No function keeps the old state; a function that returns nullopt clears it.
    return Check(rowKey_, name_, value ? value() : value_);
}

QString Check::toString() const {
    const QString text = name_ ? name_->text() : QString();
    return u"Check{rowKey: "_s + rowKey_ + u", name: "_s + text + u", value: "_s +
           (value_ ? (*value_ ? u"true"_s : u"false"_s) : u"null"_s) + u"}"_s;
}
