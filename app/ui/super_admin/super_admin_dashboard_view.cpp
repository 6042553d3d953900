#include "app/ui/super_admin/super_admin_dashboard_view.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

SuperAdminDashboardView::SuperAdminDashboardView(QWidget* parent) : QWidget(parent) {
    setObjectName(u"tid_super_admin_dashboard_view"_s);
    setAccessibleName(u"SuperAdminDashboardView"_s);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"SuperAdminDashboardView"_s, this), 0, Qt::AlignCenter);
}
