/*
 * Switches between no content, a card built by the subclass and a counting card as the number of
 * waiting items changes, holding one content widget at a time.
 */
#include "app/ui/mobile_main/dashboard_screen/approval_side_card.h"

#include "app/ui/mobile_main/dashboard_screen/side_column_card.h"
#include "app/utils/loc_key.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ApprovalSideCard::ApprovalSideCard(CountCard countCard, QWidget* parent)
    : QWidget(parent), countCard_(std::move(countCard)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Stays hidden until a rebuild finds something waiting.
    hide();
}

void ApprovalSideCard::rebuild(std::size_t waitingCount) {
    // Deleting the widget also takes it out of the layout; the pointer is cleared because the
    // empty case returns without setting a new one.
    delete content_;
    content_ = nullptr;
    if (waitingCount == 0) {
        hide();
        return;
    }
    if (waitingCount == 1) {
        content_ = buildSingle();
    } else {
        const QString key = u"dashboard_card_title"_s;
        auto* card = new SideColumnCard(
            {.color = countCard_.color,
             .icon = countCard_.icon,
             .title = locText(countCard_.locPage, key).replace(u"{}"_s, QString::number(waitingCount)),
             .subtitle = locText(countCard_.locPage, countCard_.subtitleKey),
             .titleTestId = countCard_.locPage + u"::"_s + key},
            this);
        connect(card, &QAbstractButton::clicked, this, [this] { openAll(); });
        content_ = card;
    }
    layout()->addWidget(content_);
    show();
}
