#pragma once

#include "app/utils/loc_key.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QToolButton;

// The parent's side menu of management pages: one entry per page of the shell in groups,
// the page shown marked, with the family's counts beside activities, goals and surveys.
// Collapsed it keeps the icons only (their names become tool tips). Up and Down move
// between the entries, Enter opens one. Staff-only entries are drawn in amber.
class MobileParentSettingsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 268;
    static constexpr int kCollapsedWidth = 96;
    static constexpr int kBadgeWidth = 36;

    // When an entry is listed.
    enum class Shown { always, webBlocking, surveys, staff };

    struct Entry {
        QString route;  // empty: opens a dialog, never marked
        LocKey title;
        char16_t icon = 0;
        int group = 0;  // a divider between groups
        Shown shown = Shown::always;
        bool badge = false;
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
        // Whether the family's account has web blocking (its live value when the menu is
        // built); none: no web history entry.
        std::function<bool()> webBlocking;
        // Follows how many surveys the selected member has not voted on yet: calls
        // `onPending` with each count, for as long as the widget it makes lives.
        std::function<QWidget*(std::function<void(qint64 pending)> onPending, QWidget* parent)> watchSurveysToVote;
        // The always-allowed apps dialog; the entry is left out when empty.
        std::function<void(QWidget* from)> openAlwaysAllowedApps;
    };

    MobileParentSettingsView(Dependencies dependencies, Arguments arguments, QWidget* parent = nullptr);

    // Every entry in the menu's order, the dashboard first.
    static const std::vector<Entry>& entries();
    // The routes that carry a badge.
    static bool hasBadge(const QString& route);
    // The entry's control: its title's page key, "::" and key.
    static QString entryId(const QString& route);
    static QString entryId(const Entry& entry);

    const Arguments& arguments() const { return arguments_; }
    // The entry that is marked: the selected route's, the dashboard's for any other name.
    QString markedRoute() const;
    // The entries listed now, in order.
    QList<QToolButton*> shownEntries() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setSurveysShown(qint64 pending);

    Dependencies dependencies_;
    Arguments arguments_;
    QWidget* surveysRow_ = nullptr;
};
