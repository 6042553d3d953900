#pragma once

#include <QStringList>

class QWidget;

class AppConstants {
public:
    // The full weekday names, Monday first (a new list at each read).
    static QStringList DAYS_FULL_MODES();
};

// The cap on the height of a desktop popup's content: the window's height times
// 0.57 with a navigation bar, 0.7 without.
double MAX_DESKTOP_POPUP_CONTENT_HEIGHT(double windowHeight, bool isNavBar = true);
double MAX_DESKTOP_POPUP_CONTENT_HEIGHT(const QWidget* context, bool isNavBar = true);
