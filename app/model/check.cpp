#include "app/model/check.h"

#include <QDateTime>
#include <QLineEdit>

#include <atomic>

using namespace Qt::StringLiterals;

QString Check::newRowKey() {
    static std::atomic<qint64> last{0};
    qint64 candidate = QDateTime::currentMSecsSinceEpoch() * 1000;
    qint64 previous = last.load();
    // Keys made within the same millisecond still differ.
    while (true) {
        const qint64 next = std::max(candidate, previous + 1);
        if (last.compare_exchange_weak(previous, next)) return QString::number(next);
    }
}

Check Check::copyWith(const std::function<std::optional<bool>()>& value) const {
    return Check(rowKey_, name_, value ? value() : value_);
}

QString Check::toString() const {
    const QString text = name_ ? name_->text() : QString();
    return u"Check{rowKey: "_s + rowKey_ + u", name: "_s + text + u", value: "_s +
           (value_ ? (*value_ ? u"true"_s : u"false"_s) : u"null"_s) + u"}"_s;
}
