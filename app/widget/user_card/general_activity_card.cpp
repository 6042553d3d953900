/*
 * Builds the parent-side card of one activity: name, assignees, optional checklist progress and
 * child-made note on the left, a coloured status mark on the right, and below them an optional row
 * of actions that the caller supplies. The constructor reads the activity and sets the labels from
 * it, and paintEvent then draws the rounded surface beneath those child widgets. The status picks
 * both a glyph and a colour through two separate switches that have to stay in step.
 */
#include "app/widget/user_card/general_activity_card.h"

#include "app/utils/loc_key.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kActivityCardClock = 0xe8b5;     // schedule: waits for approval
constexpr char16_t kActivityCardDone = 0xe86c;      // check_circle
constexpr char16_t kActivityCardRejected = 0xe5c9;  // cancel
constexpr char16_t kActivityCardToDo = 0xe836;      // radio_button_unchecked

// The cases mirror those of statusGlyph(): a status given its own case in one switch needs one in
// the other, or its mark mixes a specific glyph with the default colour, or the reverse.
QColor generalActivityCardColour(ActivityStatusEnum status) {
    switch (status) {
    case ActivityStatusEnum::approval_required: return KitColors::kApprovalPink;
    case ActivityStatusEnum::approved:
    case ActivityStatusEnum::done: return KitColors::kGreen;
    case ActivityStatusEnum::rejected: return KitColors::kRed;
    default: return KitColors::kControlOff;
    }
}

}  // namespace

char16_t GeneralActivityCard::statusGlyph(ActivityStatusEnum status) {
    switch (status) {
    case ActivityStatusEnum::approval_required: return kActivityCardClock;
    case ActivityStatusEnum::approved:
    case ActivityStatusEnum::done: return kActivityCardDone;
    case ActivityStatusEnum::rejected: return kActivityCardRejected;
    default: return kActivityCardToDo;
    }
}

GeneralActivityCard::GeneralActivityCard(const Activity& activity, const std::vector<Avatar>& avatars, QWidget* actions,
                                         QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"tid_general_activity_card"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(activity.instance.name, this);
    name->setObjectName(u"tid_general_activity_card_name"_s);
    name->setFont(KitFonts::bold(14));
    name->setWordWrap(true);
    texts->addWidget(name);
    auto* assignees = new QLabel(activity.getAssignedNamesList(avatars, u"N/A"_s).join(u", "_s), this);
    assignees->setObjectName(u"tid_general_activity_card_assignees"_s);
    assignees->setFont(KitFonts::regular(12));
    // This grey palette is reused below for the progress and created-by-child labels, so the
    // secondary lines share one colour.
    QPalette grey = assignees->palette();
    grey.setColor(QPalette::WindowText, KitColors::kTextSecondary);
    assignees->setPalette(grey);
    texts->addWidget(assignees);
    const auto& checklist = activity.instance.checklist;
    if (!checklist.empty()) {
        qsizetype ticked = 0;
        // An item whose tick is unset counts as not done: true, false and unset give "1/3".
        for (const auto& item : checklist) ticked += item.second.value_or(false) ? 1 : 0;
        auto* progress = new QLabel(QString::number(ticked) + u'/' + QString::number(checklist.size()), this);
        progress->setFont(KitFonts::regular(12));
        progress->setPalette(grey);
        texts->addWidget(progress);
    }
    if (activity.isManuallyCreatedByKid(avatars)) {
        auto* byChild = new QLabel(locText(u"activity_mobile_widget"_s, u"created_by_child"_s), this);
        byChild->setFont(KitFonts::regular(11));
        byChild->setPalette(grey);
        texts->addWidget(byChild);
    }
    // The stretch hands the spare width to the texts, which keeps the status mark at the right
    // edge.
    row->addLayout(texts, 1);
    auto* status = new QLabel(this);
    status->setObjectName(u"tid_general_activity_card_status"_s);
    status->setPixmap(MaterialIcons::icon(statusGlyph(activity.status), 24, generalActivityCardColour(activity.status))
                          .pixmap(24));
    status->setToolTip(toString(activity.status));
    row->addWidget(status, 0, Qt::AlignTop);
    column->addLayout(row);
    // Null means a card without actions. Otherwise the card becomes the parent of the widget and
    // deletes it with itself, so the caller must not.
    if (actions) {
        actions->setParent(this);
        column->addWidget(actions);
    }
}

void GeneralActivityCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The bottom is inset one pixel more than the other sides to leave room for the shadow, drawn
    // one pixel lower: on a card 100 high the surface ends at 97.5 and the shadow at 98.5.
    path.addRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -2.5), 12, 12);
    painter.fillPath(path.translated(0, 1), KitColors::withAlpha(KitColors::kShadow, 0.06));
    painter.fillPath(path, KitColors::kSurface);
    painter.setPen(KitColors::kBorder);
    painter.drawPath(path);
}
