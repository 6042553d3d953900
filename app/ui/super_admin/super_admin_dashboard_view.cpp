#include "app/ui/super_admin/super_admin_dashboard_view.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

SuperAdminDashboardView::SuperAdminDashboardView(std::function<QWidget*(QWidget* parent)> makeTopBar, QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"tid_super_admin_dashboard_view"_s);
    setAccessibleName(u"SuperAdminDashboardView"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (makeTopBar)
        if (QWidget* bar = makeTopBar(this)) layout->addWidget(bar);
    layout->addWidget(new QLabel(u"SuperAdminDashboardView"_s, this), 1, Qt::AlignCenter);
}

void SuperAdminDashboardView::setSection(QWidget* section) {
    // The section takes the placeholder's place; whatever stands above it stays.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    for (QLabel* label : findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        if (label->text() == u"SuperAdminDashboardView") delete label;
    section->setParent(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section, 1);
}
