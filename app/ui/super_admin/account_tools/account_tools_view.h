#pragma once

#include "app/model/account.h"
#include "app/model/user.h"
#include "app/widget/subscription_bag.h"
#include "app/widget/table/advanced_table_widget.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class MaterialTabsNew;
class QStackedWidget;

// The staff's tools that belong to no one family, one per tab; the tabs come from the
// route's table, so a tool joins by adding its tab there. The route's query
// "system_config_tab" chooses the first tab shown (clamped to the tabs there are).
class AccountToolsView : public QWidget {
    Q_OBJECT
public:
    struct Tab {
        QString label;
        std::function<QWidget*(QWidget* parent)> make;  // none: an empty area
    };
    struct Dependencies {
        std::vector<Tab> tabs;
        int initialTab = 0;
    };

    explicit AccountToolsView(Dependencies dependencies, QWidget* parent = nullptr);

    MaterialTabsNew* tabs() const { return tabs_; }
    // The tab of a "system_config_tab" value: a whole number clamped to the tabs, else 0.
    static int tabOf(const std::optional<QString>& value, int tabCount);

private:
    Dependencies dependencies_;
    MaterialTabsNew* tabs_ = nullptr;
};

// The find-user tab: every person with an e-mail address, live, with links to their
// families ("Unknown" for one that is gone), found by address, name or family.
class FindUserTable : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        // Every account once; none when the read failed (the links then read "Unknown").
        std::function<QCoro::Task<std::optional<std::vector<Account>>>()> accounts;
        // The people with an e-mail address, live.
        std::function<platform::Subscription(std::function<void(std::vector<User>)>)> usersWithEmails;
        // Opens a web address ("/#/main?a=<id>" for a family).
        std::function<void(const QString& address)> openLink;
        AdvancedTableWidget::Dependencies table;
    };

    explicit FindUserTable(Dependencies dependencies, QWidget* parent = nullptr);

    AdvancedTableWidget* table() const { return table_; }
    // The family names of a person's families, in its map's order; "Unknown" for one
    // not among `names`.
    static QStringList familyNamesOf(const User& user, const QHash<QString, QString>& names);
    // The address that opens a family's main screen.
    static QString familyLink(const QString& accountId);

private:
    void buildTable();

    Dependencies dependencies_;
    QHash<QString, QString> names_;
    QStackedWidget* stack_ = nullptr;
    QPointer<AdvancedTableWidget> table_;
};
