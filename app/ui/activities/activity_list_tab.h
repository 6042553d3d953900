#pragma once

#include "app/model/account.h"
#include "app/model/avatar.h"
#include "app/widget/activity_table/activity_cell_painter.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"
#include "app/widget/table/advanced_table_widget.h"
#include "app/widget/table/typed_rows.h"

#include <QPainter>
#include <QString>
#include <QStringList>
#include <QStyleOptionViewItem>

#include <functional>
#include <optional>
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

// The settings both tables start from: the search everywhere, desktop rows of
// `rowHeight`, the add button for `forAvatar` in the header.
AdvancedTableWidget::Settings baseSettings(const QString& tableId, int rowHeight,
                                           const std::optional<QString>& forAvatar);

// The columns the tabs share, over rows of `Row` (an `activity`, its `assignedNames` and
// whether a child `createdByChild` it).
template <class Row>
CellWidget activityColumn(const QString& title, bool greyed) {
    CellWidget column;
    column.columnName = title;
    column.width = 2;
    column.filterType = FilterTypeEnum::ENUM;
    column.sortable = true;
    // The search finds an activity by its tags too.
    column.getValue = typed_table::valueOf<Row>([](const Row& r) -> QString {
        QStringList words;
        for (const QString& tag : r.activity.tags) words.append(QStringLiteral("#") + tag);
        words.append(r.activity.instance.displayName());
        return words.join(u' ');
    });
    column.cellText = [](const TableRows& rows, int row) -> QString {
        return typed_table::rowAt<Row>(rows, row).activity.instance.displayName();
    };
    column.cellPainter = [greyed](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows,
                                  int row) {
        const Row& r = typed_table::rowAt<Row>(rows, row);
        ActivityCellPainter::paintActivity(painter, option, r.activity,
                                           {.greyed = greyed, .createdByChild = r.createdByChild});
    };
    return column;
}

// The assigned members; `emptyText` where a row names nobody. With `presetAvatarId`
// the filter starts on that member's name as `members` (the tab's own list) has it now;
// a name nobody has when the member is not in the family.
template <class Row>
CellWidget assignedColumn(const QString& title, const std::optional<QString>& presetAvatarId,
                          const std::vector<Avatar>& members, const QString& emptyText) {
    CellWidget column;
    column.columnName = title;
    column.width = 1;
    column.filterType = FilterTypeEnum::ENUM;
    column.sortable = true;
    if (presetAvatarId)
        column.defaultFilterValues = [&members, id = *presetAvatarId] {
            QString name;
            for (const Avatar& avatar : members)
                if (avatar.id == id) name = avatar.name;
            return std::vector<TableFilterValue>{TableValue(name)};
        };
    column.getValue = typed_table::valueOf<Row>([](const Row& r) {
        std::vector<TableValue> names;
        for (const QString& name : r.assignedNames) names.emplace_back(name);
        return names;
    });
    column.cellText = [emptyText](const TableRows& rows, int row) -> QString {
        const QStringList& names = typed_table::rowAt<Row>(rows, row).assignedNames;
        return names.isEmpty() ? emptyText : names.join(QStringLiteral(", "));
    };
    return column;
}

// Tokens and gems, painted with their symbols.
template <class Row>
CellWidget rewardColumn(const QString& title, double width) {
    CellWidget column;
    column.columnName = title;
    column.width = width;
    column.cellText = [](const TableRows& rows, int row) -> QString {
        const Activity& a = typed_table::rowAt<Row>(rows, row).activity;
        return a.tokensAsString() + QStringLiteral(" / ") + a.gemsAsString();
    };
    column.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        ActivityCellPainter::paintRewards(painter, option, typed_table::rowAt<Row>(rows, row).activity);
    };
    return column;
}

// A row's test id, after its activity's name.
template <class Row>
std::function<QString(const TableRows&, int)> rowTestId() {
    return [](const TableRows& rows, int row) -> QString {
        return QStringLiteral("tid_activity_name_") +
               typed_table::rowAt<Row>(rows, row).activity.instance.displayName();
    };
}

}  // namespace ActivityListTab
