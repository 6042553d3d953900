#include "app/widget/user_card/unlocked_goal_card.h"

#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QString kLocPage = u"page_goal"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }
}  // namespace

UnlockedGoalCard::UnlockedGoalCard(const UnlockedGoal& goal, const std::vector<Avatar>& avatars, Actions actions,
                                   QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"tid_unlocked_goal_card"_s);
    QString child = u"N/A"_s;
    for (const Avatar& avatar : avatars)
        if (avatar.id == goal.avatarId) child = avatar.name;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    QString text = loc(u"wants_to_unlock_goal"_s);
    for (const QString& value : {child, goal.name}) {
        const qsizetype at = text.indexOf(u"{}"_s);
        if (at >= 0) text.replace(at, 2, value);
    }
    auto* wants = new QLabel(text, this);
    wants->setObjectName(u"tid_unlocked_goal_card_text"_s);
    wants->setWordWrap(true);
    wants->setFont(KitFonts::bold(14));
    column->addWidget(wants);
    auto* cost = new QLabel(this);
    cost->setText(QString::number(goal.cost) + u' ' + loc(u"gems"_s, u"global"_s));
    cost->setFont(KitFonts::regular(12));
    column->addWidget(cost);
    if (goal.status != UnlockedGoalStatus::waiting_approval) return;
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* reject = new ProgressButton({.testId = u"tid_unlocked_goal_reject"_s,
                                       .onPressed = actions.reject,
                                       .style = ButtonStyles::WARNING(),
                                       .text = loc(u"reject"_s, u"global"_s),
                                       .height = 36},
                                      this);
    auto* approve = new ProgressButton({.testId = u"tid_unlocked_goal_approve"_s,
                                        .onPressed = actions.approve,
                                        .style = ButtonStyles::PINK(),
                                        .text = loc(u"approve"_s, u"global"_s),
                                        .height = 36},
                                       this);
    reject->setEnabled(bool(actions.reject));
    approve->setEnabled(bool(actions.approve));
    row->addWidget(reject, 1);
    row->addWidget(approve, 1);
    column->addLayout(row);
}

void UnlockedGoalCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -2.5), 12, 12);
    painter.fillPath(path.translated(0, 1), KitColors::withAlpha(KitColors::kShadow, 0.06));
    painter.fillPath(path, KitColors::kSurface);
    painter.setPen(KitColors::kBorder);
    painter.drawPath(path);
}
