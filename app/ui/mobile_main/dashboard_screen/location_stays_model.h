#pragma once

#include "app/model/heartbeat/avatar_breadcrumb.h"
#include "app/widget/live_list_model.h"

#include <QStyledItemDelegate>

// One row of the list of stays: its mark (0 for the current place's pin, else the
// stay's number), address (empty while looked up), device line and time range.
struct LocationStayRow {
    QString key;
    int mark = 0;
    QString address;
    QString device;
    QString times;
    friend bool operator==(const LocationStayRow&, const LocationStayRow&) = default;
};

// The list of stays as an item model: DisplayRole (and the accessible text) reads
// "stay n, address, device, times"; the roles below give the parts to the delegate.
class LocationStaysModel : public LiveListModel<LocationStayRow> {
public:
    enum Role { MarkRole = Qt::UserRole + 1, AddressRole, DeviceRole, TimesRole };
    explicit LocationStaysModel(QObject* parent = nullptr);
    // The spoken form of a row.
    static QString spokenText(const LocationStayRow& row);
};

// Draws a stay: its mark on a dashed line joining the rows, the address, the device
// and the times; a thin line above every row but the first.
class LocationStayDelegate : public QStyledItemDelegate {
public:
    static constexpr int kRowHeight = 76;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
