#include "app/widget/labels/count_badge.h"

#include "app/widget/labels/status_badge.h"
#include "app/widget/theme/kit_colors.h"

#include <QHBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QColor kCountBadgePink = KitColors::kPink;
// Two digits still fit the circle; a longer count stretches it into a pill.
const QMargins kCountBadgePadding(6, 2, 6, 2);
}  // namespace

CountBadge::CountBadge(const QString& objectName, QWidget* parent) : QWidget(parent) {
    setObjectName(objectName);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

bool CountBadge::setCount(qint64 count) {
    if (count == count_) return false;
    count_ = count;
    ++rebuilds_;
    delete shown_;
    if (count > 0) {
        const QString text = QString::number(count);
        shown_ = new StatusBadge({.text = text,
                                  .color = KitColors::kOnColour,
                                  .backgroundColor = kCountBadgePink,
                                  .shape = StatusBadge::Shape::circle,
                                  .padding = kCountBadgePadding,
                                  .testId = objectName() + u"_count"_s},
                                 this);
        // Round for one or two digits: the pill's own minimum would stretch it wider.
        shown_->setFixedSize(shown_->sizeHint());
        layout()->addWidget(shown_);
    }
    setAccessibleName(count > 0 ? QString::number(count) : QString());
    updateGeometry();
    return true;
}
