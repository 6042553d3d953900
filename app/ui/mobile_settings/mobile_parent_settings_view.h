#pragma once

#include "app/utils/loc_key.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QToolButton;

// The parent's side menu of management pages: one entry per page of the shell, the
// selected one marked, with the family's counts beside activities, goals and surveys.
// Collapsed it keeps the icons only (their names become tool tips).
class MobileParentSettingsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 268;
    static constexpr int kCollapsedWidth = 96;

    struct Entry {
        QString route;
        LocKey title;
        char16_t icon = 0;
    };

    struct Arguments {
        QString accountId;
        bool isSuperAdmin = false;
        bool collapsed = false;
        QString selectedRoute;
    };

    struct Dependencies {
        // Asks for the page of `route` (a page request of the shell).
        std::function<void(const QString& route)> openPage;
        // The badge beside an entry; called for activities, goals and surveys. None, or
        // a null widget, leaves the entry without one.
        std::function<QWidget*(const QString& route, QWidget* parent)> makeBadge;
    };

    MobileParentSettingsView(Dependencies dependencies, Arguments arguments, QWidget* parent = nullptr);

    // The entries in the menu's order, the home page first.
    static const std::vector<Entry>& entries();
    // The routes that carry a badge.
    static bool hasBadge(const QString& route);
    // The entry's control ("tid_side_menu_/devices").
    static QString entryId(const QString& route);

    const Arguments& arguments() const { return arguments_; }
    // The entry that is marked: the selected route's, the home page's for any other name.
    QString markedRoute() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Dependencies dependencies_;
    Arguments arguments_;
};
