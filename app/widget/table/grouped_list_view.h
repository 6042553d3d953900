#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QListView>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QStackedWidget;

// A run of consecutive items under one header. A group without a header holds the
// items before the first header.
struct TableItemGroup {
    int start = 0;
    int count = 0;
    std::optional<QString> header;
    friend bool operator==(const TableItemGroup&, const TableItemGroup&) = default;
};

// Cuts `count` items into groups: `headerAt(i)` gives the header that starts a group at
// item i, or none when i continues the current one. Items before the first header form
// a first group without a header (they are shown, not dropped).
std::vector<TableItemGroup> groupItemsByLabel(int count, const std::function<std::optional<QString>(int)>& headerAt);

// A scrolling list of items under group headers, 48 high, the header of the group at
// the top pinned while its items scroll under it; the spinner while the groups are
// absent and the empty view when there are none. Items are painted by the item
// delegate given (one row per item), never a widget per item.
class GroupedListView : public QWidget {
    Q_OBJECT
public:
    // A figure at a header's right, after a dot of its colour, or after its picture.
    struct Total {
        QColor colour;
        QString text;
        QPixmap picture;  // in place of the dot when set
    };
    struct Group {
        QString header;               // no header row when empty and first
        std::vector<QVariant> items;  // the item delegate's data (ItemRole)
        std::vector<Total> totals;
    };
    static constexpr int kHeaderHeight = 48;
    static constexpr int ItemRole = Qt::UserRole + 200;
    static constexpr int IsHeaderRole = Qt::UserRole + 201;

    GroupedListView(QAbstractItemDelegate* itemDelegate, bool stickyHeaders, QWidget* parent = nullptr);

    // Absent: still loading.
    void setGroups(std::optional<std::vector<Group>> groups);
    QListView& list();
    // The header pinned at the top now, if any.
    QString pinnedHeader() const;

private:
    class Model;
    class View;
    QStackedWidget* stack_ = nullptr;
    QLabel* spinner_ = nullptr;
    QLabel* empty_ = nullptr;
    View* view_ = nullptr;
    Model* model_ = nullptr;
};
