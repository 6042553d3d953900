#pragma once

#include <QWidget>

#include <functional>

// The staff dashboard; it opens the section its route names. Only names itself, under
// the staff bar in its dashboard form, until its screen is built.
class SuperAdminDashboardView : public QWidget {
    Q_OBJECT
public:
    // `makeTopBar` builds the staff bar above the content; none leaves it out.
    explicit SuperAdminDashboardView(std::function<QWidget*(QWidget* parent)> makeTopBar = {},
                                     QWidget* parent = nullptr);
    // Shows a built section (taken over) in place of the placeholder's name.
    void setSection(QWidget* section);
};
