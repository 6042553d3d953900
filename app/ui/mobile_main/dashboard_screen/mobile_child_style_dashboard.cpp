#include "app/ui/mobile_main/dashboard_screen/mobile_child_style_dashboard.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

MobileChildStyleDashboard::MobileChildStyleDashboard(Dependencies dependencies, QString avatarId, QWidget* parent)
    : QWidget(parent), avatarId_(std::move(avatarId)) {
    setObjectName(u"tid_child_dashboard"_s);
    setAccessibleName(u"MobileChildStyleDashboard"_s);
    auto* layout = new QVBoxLayout(this);
    name_ = new QLabel(this);
    name_->setObjectName(u"tid_child_dashboard_name"_s);
    name_->setAlignment(Qt::AlignCenter);
    QFont large = name_->font();
    large.setPixelSize(32);  // the App's fonts are sized in pixels: a point size may be unset
    large.setBold(true);
    name_->setFont(large);
    if (dependencies.makeBalanceStrip)
        if (QWidget* strip = dependencies.makeBalanceStrip(avatarId_, this))
            layout->addWidget(strip, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    layout->addWidget(name_);
    if (dependencies.makeChildCard)
        if (QWidget* card = dependencies.makeChildCard(avatarId_, this)) {
            card->setMaximumWidth(441);
            layout->addSpacing(16);
            layout->addWidget(card, 0, Qt::AlignHCenter);
        }
    layout->addStretch(1);
    if (dependencies.avatars)
        subscriptions_.add(dependencies.avatars([this](const std::optional<std::vector<Avatar>>& avatars) {
            if (!avatars) return;
            for (const Avatar& avatar : *avatars)
                if (avatar.id == avatarId_) name_->setText(avatar.name);
        }));
    if (dependencies.startSession) dependencies.startSession();
}

MobileChildStyleDashboard::~MobileChildStyleDashboard() { subscriptions_.clear(); }
