/*
 * Holds the set-up the activity list tabs share: following the family, laying out the table and
 * the settings to start from. The completed tab calls followFamily() first, adds its own columns
 * to what baseSettings() returns and hands the result to addTable(), with the same row height for
 * both.
 */
#include "app/ui/activities/activity_list_tab.h"

#include "app/ui/activities/add_activity_button.h"

#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

// The callbacks keep references to `members` and `familyName`, so the owner must clear the
// subscriptions before those two are destroyed.
void ActivityListTab::followFamily(SubscriptionBag& subscriptions, const LiveSource<std::vector<Avatar>>& avatars,
                                   const LiveSource<Account>& account, std::vector<Avatar>& members,
                                   QString& familyName, std::function<void()> changed) {
    if (avatars)
        subscriptions.add(avatars([&members, changed](const std::optional<std::vector<Avatar>>& list) {
            if (!list) return;
            members = *list;
            changed();
        }));
    if (account)
        subscriptions.add(account([&familyName, changed](const std::optional<Account>& family) {
            // Account changes that leave the name alone are dropped, so the rows are not rebuilt
            // for them.
            if (!family || familyName == family->name) return;
            familyName = family->name;
            changed();
        }));
}

AdvancedTableWidget* ActivityListTab::addTable(QWidget& tab, AdvancedTableWidget::Settings settings,
                                               const AdvancedTableWidget::Dependencies& table, int rowHeight) {
    auto* layout = new QVBoxLayout(&tab);
    layout->setContentsMargins(0, 10, 0, 0);
    auto* widget = new AdvancedTableWidget(std::move(settings), table, &tab);
    // Row height is set on the vertical header, which only a QTableView has; another kind of view
    // is left as it is.
    if (auto* grid = qobject_cast<QTableView*>(&widget->rowsView()))
        grid->verticalHeader()->setDefaultSectionSize(rowHeight);
    layout->addWidget(widget);
    return widget;
}

AdvancedTableWidget::Settings ActivityListTab::baseSettings(const QString& tableId, int rowHeight,
                                                            const std::optional<QString>& forAvatar) {
    AdvancedTableWidget::Settings settings;
    settings.tableId = tableId;
    settings.searchBarVisibility = SearchBarVisibilityEnum::EVERYWHERE;
    settings.mobileStyle = false;
    settings.rowHeight = rowHeight;
    settings.engine.dataThrottleMs = 0;
    settings.headerAction = [forAvatar](QWidget* parent) { return makeAddActivityButton(parent, forAvatar); };
    return settings;
}
