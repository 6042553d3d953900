#include "app/ui/mobile_main/dashboard_screen/avatar_details_tabs.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

AvatarDetailsTabs::AvatarDetailsTabs(QString avatarId, QWidget* parent)
    : QWidget(parent), avatarId_(std::move(avatarId)) {
    setObjectName(u"tid_avatar_details_tabs"_s);
    setAccessibleName(u"AvatarDetailsTabs"_s);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"AvatarDetailsTabs"_s, this), 0, Qt::AlignCenter);
}
