#pragma once

#include "app/model/account.h"
#include "app/model/avatar.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"
#include "app/widget/table/advanced_table_widget.h"

#include <QString>

#include <functional>
#include <vector>

class QWidget;

// What the activity list tabs of the activities page (scheduled, completed) set up alike.
namespace ActivityListTab {

// Keeps `members` and `familyName` as the family is now (the assigned column names them)
// and calls `changed` after each change; a missing list or account changes nothing.
void followFamily(SubscriptionBag& subscriptions, const LiveSource<std::vector<Avatar>>& avatars,
                  const LiveSource<Account>& account, std::vector<Avatar>& members, QString& familyName,
                  std::function<void()> changed);

// The tab's table, filling the tab below a small gap, its rows `rowHeight` high.
AdvancedTableWidget* addTable(QWidget& tab, AdvancedTableWidget::Settings settings,
                              const AdvancedTableWidget::Dependencies& table, int rowHeight);

}  // namespace ActivityListTab
