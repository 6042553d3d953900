#include "app/ui/mobile_select_user/desktop_select_user_view.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DesktopSelectUserView::DesktopSelectUserView(QWidget* parent) : QWidget(parent) {
    setObjectName(u"tid_desktop_select_user_view"_s);
    setAccessibleName(u"DesktopSelectUserView"_s);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"DesktopSelectUserView"_s, this), 0, Qt::AlignCenter);
}
