#pragma once

#include <QWidget>

// The staff dashboard; it opens the section its route names. Only names itself until its screen is built.
class SuperAdminDashboardView : public QWidget {
    Q_OBJECT
public:
    explicit SuperAdminDashboardView(QWidget* parent = nullptr);
    // Shows a built section (taken over) in place of the placeholder's name.
    void setSection(QWidget* section);
};
